// Follow along in the text box, without a run: which characters a sentence
// number marks (the splitter's UTF-8 bytes mapped to the box's UTF-16
// positions), how it is drawn, what ends it, what it leaves alone, and the
// scrolling that brings it into view.
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>
#include <string>
#include <utility>

#include "app/follow_along.h"
#include "app/main_window.h"
#include "support/shown_window.h"

namespace vemora::app {
namespace {

class FollowAlongTest : public testing::ShownWindowFixture {
 protected:
  void SetUp() override {
    ShownWindowFixture::SetUp();
    box_ = window_->findChild<QPlainTextEdit*>("编辑框1");
  }
  // The text set as the user would have it, then read by a run.
  void runReads(const QString& text) {
    box_->setPlainText(text);
    window_->inputText();
  }
  std::pair<int, int> marked() const {
    const QList<QTextEdit::ExtraSelection> selections = box_->extraSelections();
    if (selections.isEmpty()) return {0, 0};
    return {selections.front().cursor.selectionStart(), selections.front().cursor.selectionEnd()};
  }

  QPlainTextEdit* box_ = nullptr;
};

TEST_F(FollowAlongTest, ASentenceNumberMarksExactlyItsCharacters) {
  // "𠀀" and "😀" take two UTF-16 units and four UTF-8 bytes; "é" two bytes
  // and one unit. Trailing text after the last "。" is a sentence.
  const QString text = QStringLiteral("一𠀀二。é😀\n三。。尾巴");
  runReads(text);
  const struct {
    int sentence;
    QString characters;
  } cases[] = {
      {1, QStringLiteral("一𠀀二。")},
      {2, QStringLiteral("é😀\n三。")},
      {3, QStringLiteral("。")},
      {4, QStringLiteral("尾巴")},
  };
  for (const auto& c : cases) {
    window_->showHeardSentence(c.sentence);
    const auto [begin, end] = marked();
    EXPECT_EQ(text.mid(begin, end - begin), c.characters) << "sentence " << c.sentence;
  }
  window_->showHeardSentence(5);
  EXPECT_EQ(marked(), std::make_pair(0, 0)) << "no such sentence, no mark";
  window_->showHeardSentence(2);
  window_->showHeardSentence(0);
  EXPECT_EQ(marked(), std::make_pair(0, 0));

  runReads(QString());
  window_->showHeardSentence(1);
  EXPECT_TRUE(box_->extraSelections().isEmpty()) << "the empty text has nothing to mark";
}

// A sentence too long to be spoken in one piece is spoken (and numbered) as
// several: the numbers after it still mark their own sentences.
TEST_F(FollowAlongTest, PiecesOfALongSentenceAreNumberedAsTheRunNumbersThem) {
  QString longSentence;
  for (int i = 0; i < 150; ++i) longSentence += QStringLiteral("这是很长的一句，");  // 8 characters each
  longSentence += QStringLiteral("完。");
  const QString text = longSentence + QStringLiteral("下一句。");
  runReads(text);
  // 1202 characters: a short first piece up to the last mark within 100
  // characters (96), one of up to 1000 (to 1096), the rest (106), then the
  // next sentence.
  const struct {
    int piece;
    int begin;
    int end;
  } pieces[] = {{1, 0, 96}, {2, 96, 1096}, {3, 1096, static_cast<int>(longSentence.size())}};
  for (const auto& p : pieces) {
    window_->showHeardSentence(p.piece);
    EXPECT_EQ(marked(), std::make_pair(p.begin, p.end)) << "piece " << p.piece;
  }
  window_->showHeardSentence(4);
  const auto [begin, end] = marked();
  EXPECT_EQ(text.mid(begin, end - begin), QStringLiteral("下一句。"));
}

TEST_F(FollowAlongTest, TheMarkIsALightTintOfTheActiveHighlightAndNoEdit) {
  runReads(QStringLiteral("第一句。第二句。"));
  QSignalSpy changed(box_->document(), &QTextDocument::contentsChange);
  const int revision = box_->document()->revision();
  window_->showHeardSentence(2);
  ASSERT_EQ(box_->extraSelections().size(), 1);
  const QColor colour = box_->extraSelections().front().format.background().color();
  const QColor highlight = box_->palette().color(QPalette::Active, QPalette::Highlight);
  EXPECT_EQ(colour, FollowAlong::markColour(box_->palette()));
  EXPECT_NE(colour, highlight);
  EXPECT_GT(colour.lightness(), highlight.lightness()) << "lighter than the highlight";
  EXPECT_GT(colour.lightness(), 180) << "black text stays readable";
  // Towards the highlight's hue: each channel lies between white and it.
  for (auto channel : {&QColor::red, &QColor::green, &QColor::blue}) {
    EXPECT_GE((colour.*channel)(), (highlight.*channel)());
  }
  EXPECT_EQ(changed.count(), 0) << "marking changes no character";
  EXPECT_EQ(box_->document()->revision(), revision);
  EXPECT_FALSE(box_->document()->isUndoAvailable());
}

TEST_F(FollowAlongTest, TheUsersCursorAndSelectionStay) {
  runReads(QStringLiteral("第一句。第二句。第三句。"));
  QTextCursor own = box_->textCursor();
  own.setPosition(9);
  own.setPosition(5, QTextCursor::KeepAnchor);
  box_->setTextCursor(own);
  QSignalSpy moved(box_, &QPlainTextEdit::cursorPositionChanged);
  for (int sentence : {1, 3, 0}) window_->showHeardSentence(sentence);
  EXPECT_EQ(box_->textCursor().anchor(), 9);
  EXPECT_EQ(box_->textCursor().position(), 5);
  EXPECT_EQ(moved.count(), 0);
}

TEST_F(FollowAlongTest, AnEditEndsTheMarkingUntilTheNextRunReadsTheText) {
  runReads(QStringLiteral("第一句。第二句。"));
  window_->showHeardSentence(1);
  ASSERT_NE(marked(), std::make_pair(0, 0));
  box_->setFocus();
  QTest::keyClicks(box_, "a");
  EXPECT_EQ(marked(), std::make_pair(0, 0)) << "the edit removes the mark";
  window_->showHeardSentence(2);
  EXPECT_EQ(marked(), std::make_pair(0, 0)) << "for the rest of the run";
  window_->inputText();  // the next run
  window_->showHeardSentence(2);
  EXPECT_NE(marked(), std::make_pair(0, 0));
}

TEST_F(FollowAlongTest, TheMarkedSentenceIsScrolledIntoView) {
  QString text;
  for (int i = 1; i <= 60; ++i) text += QStringLiteral("第%1句。\n").arg(i);
  // A sentence taller than the box: its start is what shows.
  text += QString(80, QLatin1Char('\n')) + QStringLiteral("很高的一句。");
  runReads(text);
  QScrollBar* bar = box_->verticalScrollBar();
  const auto visible = [&](int position) {
    QTextCursor at(box_->document());
    at.setPosition(position);
    return box_->viewport()->rect().contains(box_->cursorRect(at).center());
  };
  for (int sentence : {50, 3, 61, 60}) {
    window_->showHeardSentence(sentence);
    QCoreApplication::processEvents();
    const auto [begin, end] = marked();
    // Its words: the line breaks after the previous "。" open the sentence.
    const int words = int(text.indexOf(QRegularExpression(QStringLiteral("\\S")), begin));
    EXPECT_TRUE(visible(words)) << "sentence " << sentence << " starts in view";
    if (sentence != 61) {
      EXPECT_TRUE(visible(end - 1)) << "sentence " << sentence << " ends in view";
    }
  }
  // Already in view: no scrolling.
  window_->showHeardSentence(59);
  const int top = bar->value();
  window_->showHeardSentence(60);
  EXPECT_EQ(bar->value(), top);
}

}  // namespace
}  // namespace vemora::app
