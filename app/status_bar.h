#pragma once
// The two-part status bar: part 0 from the left edge to 400 pixels, part 1
// from there to the right edge. No size grip. During a run a progress
// indicator sits inside part 0, at its right end, beside the status text.
// GUI thread only.

#include <QStatusBar>

#include <optional>

#include "run/run_progress.h"

class QLabel;
class QProgressBar;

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

  // Shows how far the run has come (the sentences heard and rendered, the
  // time left), or hides the indicator. The indicator's text is never cut:
  // when the whole does not fit, the counts are shortened ("29.2万"), then
  // the time left and the count rendered are left to the tooltip and the
  // accessible description, which always hold every figure.
  void showProgress(const std::optional<ProgressFigures>& figures);
  QProgressBar* progressIndicator() const { return progress_; }
  // Names the file a run saved ("已保存：<name>", the whole path in its
  // tooltip and accessible description) where the progress indicator sits,
  // until the next run shows its progress; an empty path hides it.
  void showSavedFile(const QString& path);
  QLabel* savedFileLabel() const { return saved_; }
  static constexpr int kProgressWidth = 200;
  // Lays the parts over the bar's current size; also done on every resize.
  void placeParts();

 private:
  void placeSavedFile();
  QString shortestFitting(const ProgressFigures& figures, const QString& left) const;
  int progressTextRoom() const;  // pixels the indicator's text may take

 public:

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QLabel* parts_[2];
  QProgressBar* progress_;
  QLabel* saved_ = nullptr;
  QString savedPath_;
};

}  // namespace vemora::app
