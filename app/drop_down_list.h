#pragma once
// A drop-down list that cannot be typed into and keeps its items in the order
// given. Opened, box and list together are 160 pixels tall, and the list is
// wide enough for its longest item, however narrow the box. Screen readers
// hear it named by its accessible name (else its label) and valued by its
// chosen item. GUI thread only.

#include <QComboBox>

namespace vemora::app {

class DropDownList : public QComboBox {
  Q_OBJECT

 public:
  static constexpr int kOpenedHeight = 160;

  DropDownList(const QStringList& items, QWidget* parent);

  void showPopup() override;
};

}  // namespace vemora::app
