// Follow along in whole runs, with the real modules on SDL's disk driver: the
// sentence marked in "编辑框1" is the one being heard, checked against how much
// audio the output has taken each time the mark moves; pause keeps it, stop
// and an edit remove it. The keyboard drives the run as the buttons do.
#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/follow_along.h"
#include "app/image_button.h"
#include "app/main_window.h"
#include "app/run_wiring.h"
#include "app/status_bar.h"
#include "platform/app_directories.h"
#include "heard_audio.h"
#include "signal_tools.h"
#include "speech/speech_engine.h"
#include "run/synthesis_worker.h"
#include "support/temp_dir.h"
#include "test_environment.h"
#include "window_run.h"

namespace vemora::app {
namespace {
namespace fs = std::filesystem;
using testing::RunEnvironment;

using testing::envelope;
using testing::kDeviceRate;
using testing::kFrameSeconds;
using testing::kSpeechRate;
using testing::locate;
using testing::speechSamples;

// How far a change of the mark may lie from the start of its sentence in
// what the output took: before it by the disk driver's buffer, after it by
// the wait for the GUI thread's turn. A sentence lasts 0.8 s or more.
constexpr double kEarlySeconds = 0.25;
constexpr double kLateSeconds = 0.5;

// One change of the mark as the GUI thread saw it.
struct MarkChange {
  int begin;
  int end;
  double heardSeconds;  // audio the output had taken by then
  bool allCached;       // the synthesis worker had rendered every sentence
};

class FollowAlongRunTest : public WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    if (HasFatalFailure()) return;
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    controller_ = MakeRunController(*window_, RunEnvironment::engine(), RunEnvironment::sentencePlayer(),
                                    platform::appDirectories(), [this](const fs::path& path) { revealed_ = path; });
    box_ = window_->findChild<QPlainTextEdit*>("编辑框1");
    auto* follow = box_->findChild<FollowAlong*>();
    ASSERT_NE(follow, nullptr);
    QObject::connect(follow, &FollowAlong::markChanged, window_.get(), [this](int begin, int end) {
      EXPECT_EQ(markedRange(), std::make_pair(begin, end)) << "the signal tells the box's extra selection";
      changes_.push_back({begin, end, double(recordedBytes() / 4) / kDeviceRate, statusText() == kCachedText});
    });
  }
  const QString kCachedText = QString::fromUtf8(kAllCachedText.data(), qsizetype(kAllCachedText.size()));

  QString statusText() { return window_->findChild<TwoPartStatusBar*>()->partText(0); }
  // The box's extra selection, (0, 0) when there is none.
  std::pair<int, int> markedRange() {
    const QList<QTextEdit::ExtraSelection> selections = box_->extraSelections();
    EXPECT_LE(selections.size(), 1);
    if (selections.isEmpty()) return {0, 0};
    return {selections.front().cursor.selectionStart(), selections.front().cursor.selectionEnd()};
  }
  // Each sentence's (begin, end) in the box: UTF-16 positions of the text
  // the sentences make up together.
  static std::vector<std::pair<int, int>> ranges(const std::vector<std::string>& sentences) {
    std::vector<std::pair<int, int>> out;
    QString before;
    for (const std::string& sentence : sentences) {
      const int begin = int(before.size());
      before += QString::fromStdString(sentence);
      out.emplace_back(begin, int(before.size()));
    }
    return out;
  }
  static std::string joined(const std::vector<std::string>& sentences) {
    std::string text;
    for (const std::string& sentence : sentences) text += sentence;
    return text;
  }
  std::pair<int, int> cursorSelection() const { return {box_->textCursor().anchor(), box_->textCursor().position()}; }

  QPlainTextEdit* box_ = nullptr;
  std::vector<MarkChange> changes_;
  fs::path revealed_;
};

// A long first sentence, during which the short rest is rendered; then short
// sentences, the second far down the box (the line breaks after a "。" begin
// the next sentence), and text after the last "。".
const std::vector<std::string> kSentences = {
    "今天天气很好，我们一起去公园散步，看看花，看看树，然后慢慢地走回家。",
    std::string(40, '\n') + "第二句话。",
    "第三句。",
    "最后没有句号",
};

TEST_F(FollowAlongRunTest, TheMarkIsOnTheSentenceBeingHeardAndMovesWithPlayback) {
  box_->setPlainText(QString::fromStdString(joined(kSentences)));
  // The user's own selection, which the marking leaves alone.
  QTextCursor own = box_->textCursor();
  own.setPosition(2);
  own.setPosition(6, QTextCursor::KeepAnchor);
  box_->setTextCursor(own);
  box_->verticalScrollBar()->setValue(0);
  bool secondInView = false;
  QObject::connect(box_->findChild<FollowAlong*>(), &FollowAlong::markChanged, window_.get(), [&](int begin, int end) {
    if (begin != ranges(kSentences)[1].first) return;
    QTextCursor start(box_->document());
    start.setPosition(end - 1);
    secondInView = box_->viewport()->rect().contains(box_->cursorRect(start).center());
  });

  click(1);
  ASSERT_TRUE(waitIdle());

  const std::vector<std::pair<int, int>> expected = ranges(kSentences);
  ASSERT_EQ(changes_.size(), kSentences.size() + 1) << "one mark per sentence, then none";
  for (std::size_t k = 0; k < kSentences.size(); ++k) {
    EXPECT_EQ(std::make_pair(changes_[k].begin, changes_[k].end), expected[k]) << "sentence " << k + 1;
  }
  EXPECT_EQ(changes_.back().begin, changes_.back().end) << "the end of playback removes the mark";
  EXPECT_EQ(markedRange(), std::make_pair(0, 0));
  // The premise: every sentence was rendered while the first was still heard.
  EXPECT_TRUE(changes_[1].allCached) << "the rest renders during the first sentence";
  EXPECT_TRUE(secondInView) << "the box scrolled to the second sentence";
  EXPECT_EQ(cursorSelection(), std::make_pair(2, 6));

  // Each change against where its sentence begins in what was heard.
  const std::vector<float> recording = envelope(heard(), kDeviceRate);
  std::size_t from = 0;
  double lastEnd = 0;
  for (std::size_t k = 0; k < kSentences.size(); ++k) {
    const std::vector<float> part = envelope(speechSamples(render(kSentences[k])), kSpeechRate);
    const auto [offset, correlation] = locate(recording, part, from);
    EXPECT_GT(correlation, 0.8) << "sentence " << k + 1 << " is heard";
    const double begins = double(offset) * kFrameSeconds;
    EXPECT_GE(changes_[k].heardSeconds, begins - kEarlySeconds)
        << "the mark reached sentence " << k + 1 << " before its audio began";
    EXPECT_LE(changes_[k].heardSeconds, begins + kLateSeconds)
        << "the mark reached sentence " << k + 1 << " long after its audio began";
    from = offset + part.size() - std::min<std::size_t>(part.size(), 5);
    lastEnd = double(offset + part.size()) * kFrameSeconds;
  }
  EXPECT_GT(changes_.back().heardSeconds, lastEnd - kEarlySeconds) << "removed only after the last sentence";
}

TEST_F(FollowAlongRunTest, PauseKeepsTheMarkAndStopRemovesIt) {
  box_->setPlainText(QString::fromStdString(joined(kSentences)));
  const std::pair<int, int> first = ranges(kSentences)[0];
  click(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return streamPosition() > 16000 * 2 / 2; }, 60000));
  EXPECT_EQ(markedRange(), first);
  click(2);
  QTest::qWait(400);
  EXPECT_EQ(markedRange(), first) << "paused";
  click(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return markedRange() == ranges(kSentences)[1]; }, 60000));
  click(3);
  EXPECT_EQ(markedRange(), std::make_pair(0, 0)) << "stop removes the mark at once";
  const std::size_t afterStop = changes_.size();
  ASSERT_TRUE(waitIdle());
  for (std::size_t i = afterStop; i < changes_.size(); ++i) {
    EXPECT_EQ(changes_[i].begin, changes_[i].end) << "no sentence is marked after the stop";
  }
  EXPECT_EQ(markedRange(), std::make_pair(0, 0));
}

TEST_F(FollowAlongRunTest, AnEditRemovesTheMarkForTheRestOfTheRun) {
  box_->setPlainText(QString::fromStdString(joined(kSentences)));
  click(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return markedRange() == ranges(kSentences)[0]; }, 60000));
  box_->setFocus();
  box_->moveCursor(QTextCursor::End);
  QTest::keyClicks(box_, "x");
  EXPECT_EQ(markedRange(), std::make_pair(0, 0)) << "the edit removes the mark";
  const std::size_t afterEdit = changes_.size();
  ASSERT_TRUE(waitIdle());
  for (std::size_t i = afterEdit; i < changes_.size(); ++i) {
    EXPECT_EQ(changes_[i].begin, changes_[i].end) << "nothing is marked for the rest of the run";
  }

  // The next run reads the text again and follows it.
  box_->setPlainText(QStringLiteral("下一次。"));
  click(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return markedRange() == std::make_pair(0, 4); }, 60000));
  ASSERT_TRUE(waitIdle());
}

// The keys click their buttons: the same run states, status texts and saved
// file, and nothing while a button is disabled.
TEST_F(FollowAlongRunTest, TheKeysDriveTheRunAsTheButtonsDo) {
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With an empty text: QTest has no character for the media keys.
    QTest::sendKeyEvent(QTest::Click, box_, key, QString(), modifiers);
  };
  auto status = [&](std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); };
  box_->setFocus();
  box_->setPlainText(QString::fromStdString(joined(kSentences)));
  window_->toggleSaving();
  window_->toggleAutomaticName();  // saved under an automatic name

  press(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_FALSE(window_->imageButton(1)->isEnabled()) << "Ctrl+Return plays";
  EXPECT_EQ(statusText(), status(kWorkingText));
  ASSERT_TRUE(QTest::qWaitFor([&] { return streamPosition() > 16000; }, 60000));
  const std::uint32_t running = controller_->state().runFlag.load();
  press(Qt::Key_Return, Qt::ControlModifier);
  press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_EQ(controller_->state().runFlag.load(), running) << "play/save is disabled: no new run";
  EXPECT_EQ(box_->toPlainText(), QString::fromStdString(joined(kSentences))) << "no new line either";

  press(Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(statusText(), status(kPausedText));
  EXPECT_TRUE(controller_->state().paused.load());
  press(Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  EXPECT_FALSE(controller_->state().paused.load()) << "keypad Ctrl+Enter resumes";
  EXPECT_EQ(controller_->state().runFlag.load(), running);
  press(Qt::Key_MediaTogglePlayPause);
  EXPECT_TRUE(controller_->state().paused.load()) << "the play/pause key pauses a run that plays";
  press(Qt::Key_MediaTogglePlayPause);
  EXPECT_FALSE(controller_->state().paused.load()) << "and resumes it";

  press(Qt::Key_Escape);
  EXPECT_EQ(statusText(), status(kStoppedText));
  EXPECT_EQ(controller_->state().runFlag.load(), 0u);
  EXPECT_TRUE(window_->imageButton(1)->isEnabled());
  ASSERT_TRUE(waitIdle());

  press(Qt::Key_L, Qt::ControlModifier);
  EXPECT_EQ(revealed_, controller_->state().savedPath.get()) << "Ctrl+L finds the saved file";
  EXPECT_FALSE(revealed_.empty());
  std::error_code ec;
  fs::remove(revealed_, ec);

  // Each button's tooltip names its key.
  const QString tips[] = {QStringLiteral("播放/保存（Ctrl+Return）"), QStringLiteral("暂停（Ctrl+P）"),
                          QStringLiteral("停止（Esc）"), QStringLiteral("找到保存文件（Ctrl+L）")};
  for (int button = 1; button <= 4; ++button) {
    EXPECT_EQ(window_->imageButton(button)->toolTip(), tips[button - 1]);
  }
  // Ctrl+Space stays with the input methods.
  for (const QShortcut* shortcut : window_->findChildren<QShortcut*>()) {
    EXPECT_NE(shortcut->key(), QKeySequence(Qt::CTRL | Qt::Key_Space));
  }
}

}  // namespace
}  // namespace vemora::app
