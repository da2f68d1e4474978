#include "app/status_bar.h"

#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>

#include <algorithm>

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
  saved_ = new QLabel(this);
  saved_->setObjectName(QStringLiteral("已保存"));
  saved_->setAccessibleName(QStringLiteral("已保存"));
  saved_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  saved_->hide();
}

void TwoPartStatusBar::showSavedFile(const QString& path) {
  if (path.isEmpty()) {
    saved_->hide();
    parts_[0]->setToolTip(QString());
    return;
  }
  const QString told = QStringLiteral("已保存：%1").arg(path);
  savedPath_ = path;
  saved_->setToolTip(told);
  saved_->setAccessibleDescription(told);
  parts_[0]->setToolTip(told);
  placeParts();
  saved_->show();
}

namespace {

// A count in at most five characters: 292401 as "29.2万", 12345678 as "1235万".
QString shortCount(int count) {
  if (count < 10000) return QString::number(count);
  if (count < 1000000) return QString::number(count / 10000.0, 'f', 1) + QStringLiteral("万");
  return QString::number((count + 5000) / 10000) + QStringLiteral("万");
}

}  // namespace

QString TwoPartStatusBar::shortestFitting(const ProgressFigures& figures, const QString& left) const {
  // The whole text when it fits, else shorter counts, else without the time
  // left and then without the count rendered: never cut. The tooltip and
  // the accessible description always hold everything.
  const QString heard = shortCount(figures.heard);
  const QString rendered = shortCount(figures.rendered);
  const QString total = shortCount(figures.total);
  const QString candidates[] = {
      QStringLiteral("听%1·合成%2/%3·余%4").arg(figures.heard).arg(figures.rendered).arg(figures.total).arg(left),
      QStringLiteral("听%1·合成%2/%3·余%4").arg(heard, rendered, total, left),
      QStringLiteral("听%1·合成%2/%3").arg(heard, rendered, total),
      QStringLiteral("听%1/%2").arg(heard, total),
  };
  const int room = progressTextRoom();
  for (const QString& text : candidates) {
    if (progress_->fontMetrics().horizontalAdvance(text) <= room) return text;
  }
  return candidates[std::size(candidates) - 1];
}

int TwoPartStatusBar::progressTextRoom() const {
  QStyleOptionProgressBar option;
  option.initFrom(progress_);
  option.rect = QRect(0, 0, kProgressWidth, height() - 4);
  option.textVisible = true;
  option.minimum = 0;
  option.maximum = 1;
  return progress_->style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, progress_).width() - 4;
}

void TwoPartStatusBar::showProgress(const std::optional<ProgressFigures>& figures) {
  if (!figures || figures->total <= 0) {
    progress_->hide();
    return;
  }
  const QString left = figures->secondsLeft ? QString::fromStdString(ClockText(*figures->secondsLeft)) : QStringLiteral("…");
  progress_->setRange(0, figures->total);
  progress_->setValue(figures->heard);
  progress_->setFormat(shortestFitting(*figures, left));
  const QString told = QStringLiteral("已朗读%1句，已合成%2句，共%3句，约剩%4")
                           .arg(figures->heard)
                           .arg(figures->rendered)
                           .arg(figures->total)
                           .arg(left);
  progress_->setToolTip(told);
  progress_->setAccessibleDescription(told);
  if (progress_->isHidden()) {
    showSavedFile(QString());
    placeParts();
    progress_->show();
  }
}

QLabel* TwoPartStatusBar::part(int index) const { return parts_[index == 0 ? 0 : 1]; }
void TwoPartStatusBar::setPartText(int index, const QString& text) {
  part(index)->setText(text);
  if (index == 0) placeSavedFile();
}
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
  placeSavedFile();
}

void TwoPartStatusBar::placeSavedFile() {
  if (!saved_) return;
  // After the status text, to the end of part 0. A name too long for that
  // loses its middle, never its extension; the whole is in the tooltip.
  const int left = std::min(parts_[0]->fontMetrics().horizontalAdvance(parts_[0]->text()) + 16, kPart0Width / 2);
  saved_->setGeometry(left, 2, kPart0Width - 4 - left, height() - 4);
  const QString shown = QStringLiteral("已保存：") + QFileInfo(savedPath_).fileName();
  saved_->setText(saved_->fontMetrics().elidedText(shown, Qt::ElideMiddle, saved_->width() - 4));
  saved_->raise();
}

}  // namespace vemora::app
