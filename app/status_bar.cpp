#include "app/status_bar.h"

#include <QLabel>

namespace vemora::app {

TwoPartStatusBar::TwoPartStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  for (int i = 0; i < 2; ++i) {
    // Placed by hand rather than through the bar's layout, whose spacing
    // would move the 400-pixel boundary.
    auto* label = new QLabel(this);
    label->setObjectName(QStringLiteral("part%1").arg(i));
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setIndent(2);
    parts_[i] = label;
  }
}

QLabel* TwoPartStatusBar::part(int index) const { return parts_[index == 0 ? 0 : 1]; }
void TwoPartStatusBar::setPartText(int index, const QString& text) { part(index)->setText(text); }
QString TwoPartStatusBar::partText(int index) const { return part(index)->text(); }

void TwoPartStatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  placeParts();
}

void TwoPartStatusBar::placeParts() {
  parts_[0]->setGeometry(0, 0, kPart0Width, height());
  parts_[1]->setGeometry(kPart0Width, 0, width() - kPart0Width, height());
}

}  // namespace vemora::app
