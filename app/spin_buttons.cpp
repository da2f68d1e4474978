#include "app/spin_buttons.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QWheelEvent>

#include <cstdlib>

namespace vemora::app {

namespace {
constexpr int kLowest = 0;
constexpr int kHighest = 100;
constexpr int kPage = 10;
constexpr int kWheelNotch = 120;  // eighths of a degree

// The step a key asks for; 0 for any other key.
int keyStep(const QKeyEvent& key) {
  if (key.modifiers() & ~Qt::KeypadModifier) return 0;
  switch (key.key()) {
    case Qt::Key_Up:
      return +1;
    case Qt::Key_Down:
      return -1;
    case Qt::Key_PageUp:
      return +kPage;
    case Qt::Key_PageDown:
      return -kPage;
    default:
      return 0;
  }
}
}  // namespace

int wrapStep(int value, int delta) {
  const int next = value + delta;
  if (next >= kLowest && next <= kHighest) return next;
  return delta > 0 ? kLowest : kHighest;
}

SpinButtons::SpinButtons(QLineEdit* box, QWidget* parent)
    : QWidget(parent), box_(box), up_(new QToolButton(this)), down_(new QToolButton(this)) {
  setFocusPolicy(Qt::NoFocus);
  up_->setObjectName(QStringLiteral("up"));
  down_->setObjectName(QStringLiteral("down"));
  up_->setArrowType(Qt::UpArrow);
  down_->setArrowType(Qt::DownArrow);
  for (QToolButton* button : {up_, down_}) {
    // The box keeps the focus; holding an arrow repeats like a spin control.
    button->setFocusPolicy(Qt::NoFocus);
    button->setAutoRepeat(true);
  }
  connect(up_, &QToolButton::clicked, this, [this] { step(+1); });
  connect(down_, &QToolButton::clicked, this, [this] { step(-1); });
  box_->installEventFilter(this);
}

void SpinButtons::step(int delta) {
  // Text that is not a number reads as 0, as a plain decimal conversion does.
  const int value = box_->text().trimmed().toInt();
  box_->setText(QString::number(wrapStep(value, delta)));
  box_->selectAll();
  box_->setFocus(Qt::OtherFocusReason);
}

bool SpinButtons::eventFilter(QObject* watched, QEvent* event) {
  if (watched != box_ || !box_->isEnabled()) return false;
  if (event->type() == QEvent::KeyPress) {
    const int delta = keyStep(*static_cast<QKeyEvent*>(event));
    if (delta == 0) return false;
    step(delta);
    return true;
  }
  if (event->type() == QEvent::Wheel) {
    turnWheel(static_cast<QWheelEvent*>(event));
    return true;
  }
  return false;
}

void SpinButtons::wheelEvent(QWheelEvent* event) { turnWheel(event); }

void SpinButtons::turnWheel(QWheelEvent* event) {
  // Fine-grained wheels and touchpads send parts of a notch; they add up.
  wheelRemainder_ += event->angleDelta().y();
  const int notches = wheelRemainder_ / kWheelNotch;
  wheelRemainder_ -= notches * kWheelNotch;
  for (int i = 0; i < std::abs(notches); ++i) step(notches > 0 ? +1 : -1);
  event->accept();
}

void SpinButtons::resizeEvent(QResizeEvent*) {
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace vemora::app
