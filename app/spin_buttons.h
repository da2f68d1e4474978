#pragma once
// A pair of spin buttons beside a read-only number box (0 to 100). A step
// wraps round at the ends, writes the new value into the box, selects its
// whole text and gives it the keyboard focus. GUI thread only.

#include <QWidget>

class QLineEdit;
class QToolButton;

namespace vemora::app {

// The value after one step of `delta` (+1 or -1) from `value`, 0 to 100;
// leaving the range goes round to the other end.
int wrapStep(int value, int delta);

class SpinButtons : public QWidget {
  Q_OBJECT

 public:
  SpinButtons(QLineEdit* box, QWidget* parent);

  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

  // One step as if the user had pressed an arrow.
  void step(int delta);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLineEdit* box_;
  QToolButton* up_;
  QToolButton* down_;
};

}  // namespace vemora::app
