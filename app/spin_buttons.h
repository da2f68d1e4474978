#pragma once
// A pair of spin buttons beside a read-only number box (0 to 100). A step
// wraps round at the ends, writes the new value into the box, selects its
// whole text and gives it the keyboard focus. The keyboard and the wheel step
// too, so the box can be set without the mouse: Up and Down on the box as
// the arrows, PageUp and PageDown by 10, a notch of the wheel over the box or
// the arrows as one arrow click. GUI thread only.

#include <QWidget>

class QLineEdit;
class QToolButton;
class QWheelEvent;

namespace vemora::app {

// The value after one step of `delta` (±1, or ±10 for a page) from `value`,
// 0 to 100; leaving the range goes round to the other end.
int wrapStep(int value, int delta);

class SpinButtons : public QWidget {
  Q_OBJECT

 public:
  SpinButtons(QLineEdit* box, QWidget* parent);

  QToolButton* upButton() const { return up_; }
  QToolButton* downButton() const { return down_; }

  // One step as if the user had pressed an arrow (±1) or paged (±10).
  void step(int delta);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;  // the box's keys and wheel
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;  // over the arrows

 private:
  void turnWheel(QWheelEvent* event);

  QLineEdit* box_;
  QToolButton* up_;
  QToolButton* down_;
  int wheelRemainder_ = 0;  // eighths of a degree short of a notch
};

}  // namespace vemora::app
