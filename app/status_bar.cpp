#include "app/status_bar.h"

#include <QLabel>
#include <QProgressBar>

#include "speech/progress_estimate.h"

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
  progress_ = new QProgressBar(this);
  progress_->setObjectName(QStringLiteral("进度"));
  progress_->setAccessibleName(QStringLiteral("朗读进度"));
  progress_->setTextVisible(true);
  progress_->setAlignment(Qt::AlignCenter);
  progress_->hide();
}

void TwoPartStatusBar::showProgress(const std::optional<ProgressFigures>& figures) {
  if (!figures || figures->total <= 0) {
    progress_->hide();
    return;
  }
  const QString left = figures->secondsLeft ? QString::fromStdString(ClockText(*figures->secondsLeft)) : QStringLiteral("…");
  progress_->setRange(0, figures->total);
  progress_->setValue(figures->heard);
  progress_->setFormat(QStringLiteral("听%1·合成%2/%3·余%4").arg(figures->heard).arg(figures->rendered).arg(figures->total).arg(left));
  const QString told = QStringLiteral("已朗读%1句，已合成%2句，共%3句，约剩%4")
                           .arg(figures->heard)
                           .arg(figures->rendered)
                           .arg(figures->total)
                           .arg(left);
  progress_->setToolTip(told);
  progress_->setAccessibleDescription(told);
  if (progress_->isHidden()) {
    placeParts();
    progress_->show();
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
  // Inside part 0's frame, at its right end; the text keeps the left.
  progress_->setGeometry(kPart0Width - kProgressWidth - 2, 2, kProgressWidth, height() - 4);
  progress_->raise();
}

}  // namespace vemora::app
