// Whole runs from the offscreen window with the real speech and audio
// modules. SDL's disk driver records what is heard; each sentence's audio is
// rendered again on its own to know what the recording and the saved file
// must hold.
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/run_wiring.h"
#include "app/save_target.h"
#include "app/status_bar.h"
#include "app/time_text.h"
#include "app/image_button.h"
#include "platform/app_directories.h"
#include "run/playback_worker.h"
#include "heard_audio.h"
#include "signal_tools.h"
#include "speech/speech_engine.h"
#include "run/synthesis_worker.h"
#include "support/message_boxes.h"
#include "support/sound_file.h"
#include "support/temp_dir.h"
#include "test_environment.h"
#include "window_run.h"

namespace vemora::app {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::RunEnvironment;

using testing::envelope;
using testing::kDeviceRate;
using testing::kFrameSeconds;
using testing::kSpeechRate;
using testing::locate;
using testing::Match;
using testing::speechSamples;

// The same speech: as long (within 1%) and with the same loudness contour.
// Two renderings of one sentence are not bit-identical (their timing varies
// by a few samples), so samples are not compared one by one.
::testing::AssertionResult sameAudio(const std::vector<std::byte>& actual, const std::vector<std::byte>& expected) {
  const double a = double(actual.size());
  const double b = double(expected.size());
  if (std::abs(a - b) > 0.01 * std::max(a, b) + 64) {
    return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size() << " expected";
  }
  if (a < 2 * kSpeechRate * kFrameSeconds * 4) return ::testing::AssertionSuccess();  // too short for a contour
  std::vector<float> whole = envelope(speechSamples(actual), kSpeechRate);
  std::vector<float> part = envelope(speechSamples(expected), kSpeechRate);
  const std::size_t frames = std::min(whole.size(), part.size());
  whole.resize(frames);
  part.resize(frames);
  const Match match = locate(whole, part, 0);
  if (match.correlation > 0.95) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "loudness contours correlate only " << match.correlation;
}

// As long as `expected` within `tolerance` of its length. A run rendered
// beside another, or behind it at low priority, takes sessions on synthesis
// processes with another history than a rendering alone, and eSpeak carries
// its voice's flutter from one sentence to the next: the audio differs by a
// few percent of its length. A missing sentence, or another text, is more.
::testing::AssertionResult aboutAsLong(const std::vector<std::byte>& actual, const std::vector<std::byte>& expected,
                                       double tolerance) {
  const double a = double(actual.size());
  const double b = double(expected.size());
  if (std::abs(a - b) <= tolerance * b) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size() << " expected";
}

std::size_t soundingFrames(const std::vector<float>& env, float threshold) {
  return static_cast<std::size_t>(std::count_if(env.begin(), env.end(), [&](float v) { return v > threshold; }));
}

// A saved WAV's samples as the 16-bit PCM bytes the engine renders.
std::vector<std::byte> pcmOf(const testing::SoundFile& sound) {
  std::vector<std::byte> pcm(sound.samples.size() * 2);
  // An empty speech has no samples, and memcpy takes no null pointer.
  if (!sound.samples.empty()) std::memcpy(pcm.data(), sound.samples.data(), pcm.size());
  return pcm;
}
std::vector<std::byte> savedPcm(const fs::path& path) { return pcmOf(testing::readSound(path)); }

class RunWindowTest : public WindowRunTest {
 protected:
  void SetUp() override {
    WindowRunTest::SetUp();
    if (HasFatalFailure()) return;
    controller_ =
        MakeRunController(*window_, RunEnvironment::engine(), RunEnvironment::sentencePlayer(),
                          platform::appDirectories(), [this](const fs::path& path) { revealed_.push_back(path); });
  }

  std::vector<std::byte> renderAll(const std::vector<std::string>& sentences) {
    std::vector<std::byte> joined;
    for (const std::string& sentence : sentences) {
      const std::vector<std::byte> audio = render(sentence);
      joined.insert(joined.end(), audio.begin(), audio.end());
    }
    return joined;
  }
  fs::path onlyNewFile() {
    const std::vector<fs::path> added = newFiles(".wav");
    EXPECT_EQ(added.size(), 1u);
    return added.empty() ? fs::path() : added.front();
  }

  // Each sentence, rendered again on its own, found in the recording in
  // order, each after the one before.
  ::testing::AssertionResult heardInOrder(const std::vector<float>& samples,
                                          const std::vector<std::string>& sentences) {
    const std::vector<float> recording = envelope(samples, kDeviceRate);
    std::size_t from = 0;
    for (std::size_t k = 0; k < sentences.size(); ++k) {
      const std::vector<float> part = envelope(speechSamples(render(sentences[k])), kSpeechRate);
      const Match match = locate(recording, part, from);
      if (!(match.correlation > 0.85) || match.offset + 5 < from) {
        return ::testing::AssertionFailure() << "sentence " << k + 1 << " not heard after the one before (correlation "
                                             << match.correlation << " at frame " << match.offset << ", from " << from
                                             << ")";
      }
      from = match.offset + part.size() - std::min<std::size_t>(part.size(), 5);
    }
    return ::testing::AssertionSuccess();
  }
  std::string statusText() { return window_->findChild<TwoPartStatusBar*>()->partText(0).toStdString(); }
  static float peak(const std::vector<float>& samples) {
    float loudest = 0;
    for (float sample : samples) loudest = std::max(loudest, std::abs(sample));
    return loudest;
  }

  std::vector<fs::path> revealed_;
};

TEST_F(RunWindowTest, ThreeSentencesArePlayedInOrderAndSavedUnderTheTimeOfTheirEnd) {
  const std::vector<std::string> sentences = {"今天天气很好。", "我们一起去公园散步吧。", "晚上回家吃饭。"};
  saveAutomatically();
  window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(
      QString::fromStdString(sentences[0] + sentences[1] + sentences[2]));
  const DateTime before = LocalNow();
  click(1);
  EXPECT_FALSE(window_->imageButton(1)->isEnabled());
  ASSERT_TRUE(waitIdle());
  const DateTime after = LocalNow();

  const fs::path saved = onlyNewFile();
  std::set<std::string> names;
  for (DateTime t = before;; ++t.second) {
    // Seconds only roll over inside a test of a few seconds; normalise by hand.
    DateTime n = t;
    n.minute += n.second / 60;
    n.second %= 60;
    n.hour += n.minute / 60;
    n.minute %= 60;
    names.insert(TimeToText(n) + ".wav");
    if (n.hour == after.hour && n.minute == after.minute && n.second == after.second) break;
    if (t.second - before.second > 600) break;
  }
  EXPECT_TRUE(names.count(saved.filename().string())) << saved.filename();
  EXPECT_EQ(controller_->state().savedPath.get(), saved);
  // The status stays as described, and the saved file is named beside it.
  EXPECT_EQ(statusText(), "已经全部缓存到本地了");
  auto* named = window_->findChild<QLabel*>("已保存");
  ASSERT_NE(named, nullptr);
  EXPECT_TRUE(named->isVisible());
  EXPECT_EQ(named->text().toStdString(), "已保存：" + saved.filename().string());
  EXPECT_EQ(named->toolTip().toStdString(), "已保存：" + saved.string());
  EXPECT_EQ(named->accessibleDescription(), named->toolTip());

  testing::SoundFile wav;
  ASSERT_NO_THROW(wav = testing::readSound(saved));
  EXPECT_EQ(wav.info.samplerate, 16000);
  EXPECT_EQ(wav.info.channels, 1);
  const std::vector<std::byte> pcm = pcmOf(wav);
  EXPECT_TRUE(sameAudio(pcm, renderAll(sentences))) << "the saved data is the three sentences back to back";
  EXPECT_EQ(fs::file_size(saved), 44 + pcm.size());

  // Heard in order, each whole.
  EXPECT_TRUE(heardInOrder(heard(), sentences));
  EXPECT_TRUE(window_->imageButton(1)->isEnabled());
  EXPECT_TRUE(window_->findChild<QWidget*>("分组框1")->isEnabled());
}

// What is heard at the top of the volume slider: ordinary speech comes near
// full scale (-4 to -1 dBFS) and never clips; the default, 50, is half of it.
TEST_F(RunWindowTest, VolumeHundredIsHeardNearFullScaleWithoutClipping) {
  auto* volume = window_->findChild<QSlider*>("滑块条1");
  ASSERT_NE(volume, nullptr);
  auto* box = window_->findChild<QPlainTextEdit*>("编辑框1");
  const auto dbfs = [](float sample) { return 20.0 * std::log10(std::max(sample, 1e-9f)); };
  std::vector<double> peaks;
  for (const int level : {100, 50}) {
    SCOPED_TRACE(level);
    volume->setValue(level);
    box->setPlainText(QStringLiteral("今天天气很好。我们一起去公园散步吧。"));
    testing::RunEnvironment::engine().player.Free();
    std::filesystem::remove(recording_);
    ASSERT_NE(testing::RunEnvironment::engine().player.Init(), 0);
    click(1);
    ASSERT_TRUE(waitIdle());
    const std::vector<float> samples = heard();
    ASSERT_FALSE(samples.empty());
    peaks.push_back(dbfs(peak(samples)));
  }
  EXPECT_GE(peaks[0], -4.0) << "volume 100 is needlessly quiet";
  EXPECT_LE(peaks[0], -1.0) << "volume 100 comes too near clipping";
  EXPECT_NEAR(peaks[1], peaks[0] - 6.0, 0.5) << "the default is half as loud";
}

TEST_F(RunWindowTest, PauseHoldsTheSentenceAndPlaySaveContinuesWithoutRepeating) {
  const std::string sentence = "我们今天一起去公园散步，看看花，看看树，然后回家吃晚饭。";
  window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(QString::fromStdString(sentence));
  click(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return streamPosition() > 16000 * 2 * 8 / 10; }, 60000));
  click(2);
  EXPECT_TRUE(window_->imageButton(1)->isEnabled());
  QTest::qWait(500);  // the length of the pause
  click(1);
  EXPECT_FALSE(window_->imageButton(1)->isEnabled());
  ASSERT_TRUE(waitIdle());

  const std::vector<float> reference = envelope(speechSamples(render(sentence)), kSpeechRate);
  const std::vector<float> recording = envelope(heard(), kDeviceRate);
  const float threshold = 0.2f * *std::max_element(reference.begin(), reference.end());
  const double heardFrames = double(soundingFrames(recording, threshold));
  const double spokenFrames = double(soundingFrames(reference, threshold));
  EXPECT_NEAR(heardFrames / spokenFrames, 1.0, 0.06) << "nothing is heard twice, nothing is lost";
  // The pause shows as a silence of about its length in the middle.
  std::size_t longestQuiet = 0;
  std::size_t quiet = 0;
  const auto first = std::find_if(recording.begin(), recording.end(), [&](float v) { return v > threshold; });
  const auto last = std::find_if(recording.rbegin(), recording.rend(), [&](float v) { return v > threshold; }).base();
  for (auto it = first; it < last; ++it) {
    quiet = *it > threshold ? 0 : quiet + 1;
    longestQuiet = std::max(longestQuiet, quiet);
  }
  EXPECT_GE(double(longestQuiet) * kFrameSeconds, 0.4);
}

TEST_F(RunWindowTest, StopSilencesPromptlyAndTheRunStillSavesEverySentence) {
  const std::vector<std::string> sentences = {"第一句话比较长一些，我们慢慢地说。", "第二句。", "第三句。"};
  saveAutomatically();
  window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(
      QString::fromStdString(sentences[0] + sentences[1] + sentences[2]));
  click(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return streamPosition() > 16000 * 2 / 2; }, 60000));
  const std::uintmax_t stoppedAt = recordedBytes();
  click(3);
  for (int button : {1, 4}) EXPECT_TRUE(window_->imageButton(button)->isEnabled()) << button;
  EXPECT_TRUE(window_->findChild<QWidget*>("分组框1")->isEnabled());
  ASSERT_TRUE(waitIdle());

  EXPECT_TRUE(sameAudio(savedPcm(onlyNewFile()), renderAll(sentences))) << "synthesis went on to the end and saved";
  const std::vector<float> samples = heard();
  // Bytes of 16-bit stereo; allow the stop 50 ms and the driver's buffering.
  const auto silentFrom = static_cast<std::size_t>(double(stoppedAt / 4) + (0.05 + 0.15) * kDeviceRate);
  float loudest = 0;
  for (std::size_t i = silentFrom; i < samples.size(); ++i) loudest = std::max(loudest, std::abs(samples[i]));
  EXPECT_LT(loudest, 0.01f) << "sound after the stop";
}

// How texts become sentences, in the saved file and in what was heard: one
// without "。", and trailing text after the last "。"; a text with nothing to
// say (empty, or only spaces and punctuation) starts no run at all.
TEST_F(RunWindowTest, EveryPartOfTheTextIsSavedAndHeard) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> sentences;  // none: nothing to say
  } cases[] = {
      {"noFullStop", "没有句号的一段话", {"没有句号的一段话"}},
      {"trailing", "第一句。后面还有", {"第一句。", "后面还有"}},
      {"empty", "", {}},
      {"onlySpacesAndPunctuation", " 。，！\n…… ", {}},
  };
  saveAutomatically();
  AudioPlayer& output = RunEnvironment::engine().player;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    output.Free();
    ASSERT_NE(output.Init(), 0) << "the disk driver starts a new recording";
    const fs::path savedBefore = controller_->state().savedPath.get();
    window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(QString::fromStdString(c.text));
    click(1);
    ASSERT_TRUE(waitIdle());
    const std::vector<float> recording = heard();
    if (c.sentences.empty()) {
      EXPECT_EQ(statusText(), kNothingToSayText);
      EXPECT_EQ(controller_->state().savedPath.get(), savedBefore);
      EXPECT_TRUE(newFiles(".wav").empty()) << "nothing is saved";
      EXPECT_LT(peak(recording), 0.01f) << "nothing is heard";
      continue;
    }
    const fs::path saved = controller_->state().savedPath.get();
    testing::SoundFile wav;
    ASSERT_NO_THROW(wav = testing::readSound(saved));
    EXPECT_TRUE(sameAudio(pcmOf(wav), renderAll(c.sentences)));
    EXPECT_TRUE(heardInOrder(recording, c.sentences));
    fs::remove(saved);
  }
}

// A short sentence followed by a long one: playback waits for the long one's
// file instead of ending after the short one.
TEST_F(RunWindowTest, ALongSentenceAfterAShortOneIsSpoken) {
  std::string longSentence;
  for (int i = 0; i < 12; ++i) longSentence += "我们一起走过很长很长的路，";
  longSentence += "终于到了。";
  window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(QString::fromStdString("好。" + longSentence));
  click(1);
  AudioStream first = 0;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (first = controller_->state().currentStream.load()) != 0; }, 60000));
  // Two seconds into the long sentence is enough to know it is not dropped.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        const AudioStream now = controller_->state().currentStream.load();
        return now != 0 && now != first && streamPosition() > 16000 * 2 * 2;
      },
      60000))
      << "the long sentence never played";
  click(3);
  ASSERT_TRUE(waitIdle());
  const std::vector<float> recording = envelope(heard(), kDeviceRate);
  std::vector<float> opening = envelope(speechSamples(render(longSentence)), kSpeechRate);
  opening.resize(std::min<std::size_t>(opening.size(), 150));  // its first 1.5 s
  EXPECT_GT(locate(recording, opening, 0).correlation, 0.85);
}

TEST_F(RunWindowTest, DoNotSaveKeepsTheEarlierSavedFile) {
  saveAutomatically();
  window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(QStringLiteral("保存这一句。"));
  click(1);
  ASSERT_TRUE(waitIdle());
  const fs::path saved = onlyNewFile();

  window_->toggleSaving();  // "选择框3" checked again
  window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(QStringLiteral("这一句不保存。"));
  click(1);
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(onlyNewFile(), saved);
  EXPECT_EQ(controller_->state().savedPath.get(), saved);
  click(4);
  ASSERT_EQ(revealed_.size(), 1u);
  EXPECT_EQ(revealed_.front(), saved);
}

TEST_F(RunWindowTest, ACancelledSaveDialogOrADeletedFileLeavesNoAudioFileToFind) {
  window_->toggleSaving();  // saving on, automatic name off: the dialog asks
  window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(QStringLiteral("对话框。"));
  click(1);
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        dialog = window_->findChild<QFileDialog*>("通用对话框1");
        return dialog && dialog->isVisible();
      },
      60000));
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(dialog->nameFilters().value(0), QStringLiteral("音频（.wav）(*.wav)"));
  EXPECT_EQ(dialog->selectedNameFilter(), QStringLiteral("音频（.wav）")) << "chosen, shown without its pattern";
  EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("wav"));
  EXPECT_FALSE(dialog->testOption(QFileDialog::DontConfirmOverwrite));
  EXPECT_EQ(fs::path(dialog->directory().absolutePath().toStdString()), SaveDialogFolder(platform::appDirectories()));
  EXPECT_TRUE(window_->imageButton(3)->isEnabled()) << "the main window stays usable";
  dialog->reject();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(controller_->state().savedPath.get(), fs::path());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "cancelled" : "deleted");
    if (round == 1) {
      saveAutomatically();
      click(1);
      ASSERT_TRUE(waitIdle());
      fs::remove(controller_->state().savedPath.get());
    }
    // The box waits in a local event loop until it is closed; look at it and
    // close it from that loop.
    struct Seen {
      QString text, title;
      QMessageBox::StandardButtons buttons;
      QMessageBox::Icon icon = QMessageBox::Information;
      Qt::WindowModality modality = Qt::NonModal;
    };
    std::optional<Seen> seen;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      if (QMessageBox* box = testing::visibleMessageBox()) {
        seen = Seen{box->text(), box->windowTitle(), box->standardButtons(), box->icon(), box->windowModality()};
        box->accept();
      }
    });
    look.start(20);
    click(4);  // returns once the box is closed
    look.stop();
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->text, QStringLiteral("没有音频文件！"));
    EXPECT_EQ(seen->title, QStringLiteral("提示信息"));
    EXPECT_EQ(seen->buttons, QMessageBox::Ok);
    EXPECT_EQ(seen->icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen->modality, Qt::ApplicationModal);
  }
  EXPECT_TRUE(revealed_.empty());
}

TEST_F(RunWindowTest, APlaySaveRightAfterStopNeitherMixesFilesNorLosesTheFirstSave) {
  const std::vector<std::string> first = {"第一遍第一句话要说得长一点。", "第一遍第二句。", "第一遍第三句。"};
  const std::vector<std::string> second = {"第二遍。", "再说一句。"};
  saveAutomatically();
  auto* text = window_->findChild<QPlainTextEdit*>("编辑框1");
  text->setPlainText(QString::fromStdString(first[0] + first[1] + first[2]));
  click(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return streamPosition() > 0; }, 60000));
  click(3);
  text->setPlainText(QString::fromStdString(second[0] + second[1]));
  click(1);
  ASSERT_TRUE(waitIdle());

  std::vector<std::vector<std::byte>> saved;
  for (const fs::path& file : newFiles(".wav")) saved.push_back(savedPcm(file));
  ASSERT_EQ(saved.size(), 2u);
  const std::vector<std::byte> firstAudio = renderAll(first);
  const std::vector<std::byte> secondAudio = renderAll(second);
  // One file each, in either order (they may be saved within the same second).
  // The first run renders its rest beside the second: the length tells them
  // apart (the first text is about three times as long).
  const bool inOrder = aboutAsLong(saved[0], firstAudio, 0.1) && aboutAsLong(saved[1], secondAudio, 0.1);
  const bool swapped = aboutAsLong(saved[1], firstAudio, 0.1) && aboutAsLong(saved[0], secondAudio, 0.1);
  EXPECT_TRUE(inOrder || swapped) << "each run saved its own speech";

  // The second run was heard whole after the first was stopped.
  const std::vector<float> recording = envelope(heard(), kDeviceRate);
  const Match one = locate(recording, envelope(speechSamples(render(second[0])), kSpeechRate), 0);
  const Match two = locate(recording, envelope(speechSamples(render(second[1])), kSpeechRate), one.offset);
  EXPECT_GT(one.correlation, 0.85);
  EXPECT_GT(two.correlation, 0.85);
}

// Stop, then play at once, both runs saving through the dialog: the live
// run asks first; the stopped run, which renders on behind it, asks only once
// the live run has finished with the window, and saves its whole text.
TEST_F(RunWindowTest, AStoppedRunAsksWhereToSaveOnlyAfterTheLiveRun) {
  std::vector<std::string> first;
  for (int k = 1; k <= 16; ++k) first.push_back("第一遍第" + std::to_string(k) + "句话。");
  const std::vector<std::string> second = {"第二遍。", "再说一句。"};
  window_->toggleSaving();  // saving on, automatic name off: the dialog asks
  auto* text = window_->findChild<QPlainTextEdit*>("编辑框1");
  std::string joined;
  for (const std::string& sentence : first) joined += sentence;
  text->setPlainText(QString::fromStdString(joined));
  click(1);
  // The first run has read its text once its first sentence file is there.
  const fs::path firstFile = platform::appDirectories().cache / "1";
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(firstFile); }, 60000));
  click(3);
  text->setPlainText(QString::fromStdString(second[0] + second[1]));
  click(1);

  auto answerDialog = [&](const fs::path& path) {
    QFileDialog* dialog = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
          dialog = window_->findChild<QFileDialog*>("通用对话框1");
          return dialog && dialog->isVisible();
        },
        120000);
    if (shown) {
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (name == nullptr) return false;
      name->setText(QString::fromStdString(path.string()));
      static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    }
    return shown;
  };
  const fs::path newer = dir_ / "newer.wav";
  const fs::path older = dir_ / "older.wav";
  ASSERT_TRUE(answerDialog(newer));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(newer); }, 60000));
  // The second dialog is the stopped run's, once the live run has ended.
  ASSERT_TRUE(answerDialog(older));
  EXPECT_EQ(controller_->state().runFlag.load(), 0u) << "asked while the live run still played";
  ASSERT_TRUE(waitIdle());

  // Each run's speech, with the other run's far off: the second text is two
  // sentences, and each of the first's sixteen is about 6% of it.
  EXPECT_TRUE(aboutAsLong(savedPcm(newer), renderAll(second), 0.1)) << "the live run's dialog came first";
  EXPECT_TRUE(aboutAsLong(savedPcm(older), renderAll(first), 0.03)) << "the stopped run saved its whole text";
  EXPECT_EQ(controller_->state().savedPath.get(), older);
  EXPECT_EQ(statusText(), std::string(kAllCachedText));
}

// No audio output: the run still renders, caches and saves, and the status
// bar says that nothing can be heard instead of leaving a silent window.
TEST_F(RunWindowTest, WithoutAudioOutputTheRunStillSavesAndSaysNothingIsHeard) {
  AudioPlayer& output = RunEnvironment::engine().player;
  output.Free();
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  ASSERT_EQ(output.Init(), 0) << "no output can be opened";
  const std::vector<std::string> sentences = {"听不见。", "但是保存了。"};
  saveAutomatically();
  window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(QString::fromStdString(sentences[0] + sentences[1]));
  click(1);
  ASSERT_TRUE(waitIdle());
  ::setenv("SDL_AUDIODRIVER", "disk", 1);

  bool told = false;
  for (QLabel* label : window_->findChild<QWidget*>("状态条1")->findChildren<QLabel*>()) {
    told = told || label->text().toStdString().find(kNothingHeardText) != std::string::npos;
  }
  EXPECT_TRUE(told) << "the status bar says nothing can be heard";
  EXPECT_TRUE(sameAudio(savedPcm(onlyNewFile()), renderAll(sentences)));
  EXPECT_TRUE(window_->imageButton(1)->isEnabled());
}

TEST_F(RunWindowTest, ClosingDuringARunEndsItWithoutWaitingForTheText) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "这是一段很长的文字，要说很久很久。";
  saveAutomatically();
  window_->findChild<QPlainTextEdit*>("编辑框1")->setPlainText(QString::fromStdString(text));
  click(1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return streamPosition() > 0; }, 60000));
  window_->close();  // the close request: workers' calls to the window end here
  const auto started = std::chrono::steady_clock::now();
  auto done = std::async(std::launch::async, [&] { controller_->shutdown(); });
  ASSERT_EQ(done.wait_for(30s), std::future_status::ready) << "the exit routine hangs";
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s) << "it does not render the rest first";
  EXPECT_TRUE(newFiles(".wav").empty()) << "an unfinished run saves nothing";
}

}  // namespace
}  // namespace vemora::app
