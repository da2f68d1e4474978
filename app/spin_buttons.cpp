#include "app/spin_buttons.h"

#include <QLineEdit>
#include <QToolButton>

namespace vemora::app {

namespace {
constexpr int kLowest = 0;
constexpr int kHighest = 100;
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
}

void SpinButtons::step(int delta) {
  // Text that is not a number reads as 0, as a plain decimal conversion does.
  const int value = box_->text().trimmed().toInt();
  box_->setText(QString::number(wrapStep(value, delta)));
  box_->selectAll();
  box_->setFocus(Qt::OtherFocusReason);
}

void SpinButtons::resizeEvent(QResizeEvent*) {
  const int upper = height() / 2;
  up_->setGeometry(0, 0, width(), upper);
  down_->setGeometry(0, upper, width(), height() - upper);
}

}  // namespace vemora::app
