#include "app/follow_along.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>

#include "speech/spoken_pieces.h"

namespace vemora::app {

FollowAlong::FollowAlong(QPlainTextEdit* box) : QObject(box), box_(box) {
  setObjectName(QStringLiteral("followAlong"));
  connect(box_, &QPlainTextEdit::textChanged, this, [this] {
    following_ = false;
    showSentence(0);
  });
}

void FollowAlong::textRead(const std::string& utf8, int begin) {
  // Numbered as the run numbers what it speaks: a sentence too long for one
  // piece counts as several. The splitter counts UTF-8 bytes; the box counts
  // UTF-16 units.
  starts_.clear();
  int position = begin;
  for (const std::string& sentence : SplitSpokenPieces(utf8)) {
    starts_.push_back(position);
    position += static_cast<int>(QString::fromUtf8(sentence.data(), static_cast<qsizetype>(sentence.size())).size());
  }
  starts_.push_back(position);
  following_ = true;
}

void FollowAlong::showSentence(int sentence) {
  if (sentence <= 0 || !following_ || sentence >= static_cast<int>(starts_.size())) {
    if (!marked_) return;
    marked_ = false;
    box_->setExtraSelections({});
    emit markChanged(0, 0);
    return;
  }
  const int begin = starts_[static_cast<std::size_t>(sentence - 1)];
  const int end = starts_[static_cast<std::size_t>(sentence)];
  if (begin == end) {
    showSentence(0);  // the empty text: nothing to mark
    return;
  }
  mark(begin, end);
}

QColor FollowAlong::markColour(const QPalette& palette) {
  // A quarter of the highlight over white: black text stays readable.
  const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
  const auto tint = [](int channel) { return 255 - (255 - channel) / 4; };
  return QColor(tint(highlight.red()), tint(highlight.green()), tint(highlight.blue()));
}

void FollowAlong::mark(int begin, int end) {
  QTextEdit::ExtraSelection selection;
  selection.cursor = QTextCursor(box_->document());
  selection.cursor.setPosition(begin);
  selection.cursor.setPosition(end, QTextCursor::KeepAnchor);
  selection.format.setBackground(markColour(box_->palette()));
  box_->setExtraSelections({selection});
  marked_ = true;
  scrollIntoView(begin, end);
  emit markChanged(begin, end);
}

void FollowAlong::scrollIntoView(int begin, int end) {
  // Blank lines that open a sentence (those after the previous "。") are
  // marked but not worth showing: the view aims at its first character.
  const QTextDocument* document = box_->document();
  while (begin < end - 1 && document->characterAt(begin).isSpace()) ++begin;
  // The box scrolls by layout lines: bring the sentence's last line into
  // view, then its first, so a sentence taller than the box shows its start.
  const auto lineOf = [document](int position) {
    const QTextBlock block = document->findBlock(position);
    int line = block.firstLineNumber();
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
      const QTextLine inBlock = layout->lineForTextPosition(position - block.position());
      if (inBlock.isValid()) line += inBlock.lineNumber();
    }
    return line;
  };
  QScrollBar* bar = box_->verticalScrollBar();
  const int visible = std::max(1, bar->pageStep());
  const int first = lineOf(begin);
  const int last = lineOf(std::max(begin, end - 1));
  int top = bar->value();
  if (last >= top + visible) top = last - visible + 1;
  if (first < top) top = first;
  bar->setValue(top);
}

}  // namespace vemora::app
