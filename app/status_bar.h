#pragma once
// The two-part status bar: part 0 from the left edge to 400 pixels, part 1
// from there to the right edge. No size grip. GUI thread only.

#include <QStatusBar>

class QLabel;

namespace vemora::app {

class TwoPartStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  static constexpr int kPart0Width = 400;
  static constexpr int kHeight = 20;

  explicit TwoPartStatusBar(QWidget* parent);

  void setPartText(int part, const QString& text);
  QString partText(int part) const;
  QLabel* part(int index) const;
  // Lays the parts over the bar's current size; also done on every resize.
  void placeParts();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* parts_[2];
};

}  // namespace vemora::app
