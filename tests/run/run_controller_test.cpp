// A whole run against the recording stand-ins of both modules and a scripted
// window: the synthesis worker, the playback worker and the transport
// buttons, with the test's thread as the GUI thread.
#include "run/run_controller.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <future>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/app_directories.h"
#include "scripted_run.h"
#include "speech/speech_engine.h"
#include "run/synthesis_worker.h"
#include "speech/wav.h"
#include "support/temp_dir.h"

namespace vemora {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Control = WindowControls::Control;
using Option = WindowControls::Option;

const ::testing::Environment* const kFakeModules =
    ::testing::AddGlobalTestEnvironment(new testing::FakeModulesEnvironment);

using testing::fakes;
using testing::readFile;
using testing::wavOf;

std::vector<std::string> linesStartingWith(const std::string& log, const std::string& prefix) {
  std::vector<std::string> lines;
  std::istringstream in(log);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  }
  return lines;
}

class RunControllerTest : public testing::ScriptedRunTest {
 protected:
  // The sentence files the playback worker opened, in order.
  std::vector<std::string> playedFiles() const {
    std::vector<std::string> files;
    for (const std::string& line : linesStartingWith(fakes().audioLog(), "Audio_StreamCreateFile mem=0 file=")) {
      const std::string rest = line.substr(std::string("Audio_StreamCreateFile mem=0 file=").size());
      files.push_back(fs::path(rest.substr(0, rest.find(" offset="))).lexically_relative(cache_).string());
    }
    return files;
  }
  static std::size_t sessions() { return linesStartingWith(fakes().speechLog(), "TtsSessionBegin").size(); }
  RunState& state() { return controller_->state(); }
};

TEST_F(RunControllerTest, ThreeSentencesArePlayedInOrderAndSavedAsOneWav) {
  window_.setText("第一句。第二句。第三句。");
  const std::string pcm = queueSentences({{1, 1000}, {2, 2000}, {3, 1500}});

  controller_->playSave();
  EXPECT_EQ(window_.status(), kWorkingText);
  EXPECT_FALSE(window_.enabled(Control::playSave));
  EXPECT_FALSE(window_.enabled(Control::voiceSettings));
  ASSERT_TRUE(waitIdle());

  EXPECT_EQ(sessions(), 3u);
  EXPECT_EQ(playedFiles(), (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_EQ(linesStartingWith(fakes().audioLog(), "Audio_ChannelPlay").size(), 3u);
  EXPECT_EQ(linesStartingWith(fakes().audioLog(), "Audio_StreamFree").size(), 3u);
  EXPECT_TRUE(sameBytes(readFile(automaticFile_), wavOf(pcm)));
  EXPECT_EQ(state().savedPath.get(), automaticFile_);
  const std::vector<std::string> statuses = window_.statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), kAllCachedText), statuses.end());
  expectControlsBack();
  EXPECT_EQ(state().runFlag.load(), 0u);
  EXPECT_EQ(state().currentStream.load(), 0u);
  EXPECT_FALSE(fs::exists(cache_)) << "playback removes the cache directory";
  EXPECT_FALSE(fs::exists(cache_.parent_path())) << "and its empty parent";
}

TEST_F(RunControllerTest, AnAutomaticNameAlreadyTakenGetsANumber) {
  window_.setText("一。");
  const std::string first = queueSentence(1, 800);
  controller_->playSave();
  ASSERT_TRUE(waitIdle());
  const std::string second = queueSentence(2, 600);
  controller_->playSave();
  ASSERT_TRUE(waitIdle());

  const fs::path numbered = audio_ / (std::string(kTimeText) + "(2).wav");
  EXPECT_TRUE(sameBytes(readFile(automaticFile_), wavOf(first))) << "the earlier file is kept";
  EXPECT_TRUE(sameBytes(readFile(numbered), wavOf(second)));
  EXPECT_EQ(state().savedPath.get(), numbered);
}

// How the end of a run saves, by the options and the dialog's answer.
struct SaveCase {
  const char* name;
  bool doNotSave;
  bool automaticName;
  const char* dialogAnswer;  // relative to the test folder; "" cancels
  bool audioDirectoryIsAFile;
  const char* savedFile;  // relative to the test folder; "old" keeps the old path, "" empties it
  bool failureShown;
};

class SaveTest : public RunControllerTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, SavesWhereChosenAndKeepsTheSavedPathTrue) {
  const SaveCase& c = GetParam();
  const fs::path old = dir_ / "old.wav";
  state().savedPath.set(old);
  window_.setOption(Option::doNotSave, c.doNotSave);
  window_.setOption(Option::automaticName, c.automaticName);
  window_.setDialogAnswer(*c.dialogAnswer ? dir_ / c.dialogAnswer : fs::path());
  if (c.audioDirectoryIsAFile) std::ofstream(audio_) << "in the way";
  window_.setText("一。二。");
  const std::string pcm = queueSentences({{1, 500}, {2, 700}});

  controller_->playSave();
  ASSERT_TRUE(waitIdle());

  const std::string expected = c.savedFile;
  if (expected == "old") {
    EXPECT_EQ(state().savedPath.get(), old);
  } else if (expected.empty()) {
    EXPECT_EQ(state().savedPath.get(), fs::path());
  } else {
    EXPECT_EQ(state().savedPath.get(), dir_ / expected);
    EXPECT_TRUE(sameBytes(readFile(dir_ / expected), wavOf(pcm)));
  }
  // A failed save asks again (cancelled here, which keeps the saved path).
  EXPECT_EQ(window_.dialogsOpened(), (!c.doNotSave && !c.automaticName ? 1 : 0) + (c.failureShown ? 1 : 0));
  EXPECT_EQ(window_.status().rfind(kSaveFailedText, 0) == 0, c.failureShown) << window_.status();
  if (!c.audioDirectoryIsAFile && std::string(c.savedFile).rfind("音频", 0) != 0) {
    EXPECT_FALSE(fs::exists(audio_)) << "nothing goes to the audio directory";
  }
  EXPECT_TRUE(window_.enabled(Control::findSavedFile));
  expectNoPartFile();
}

INSTANTIATE_TEST_SUITE_P(
    Choices, SaveTest,
    ::testing::Values(SaveCase{"doNotSave", true, true, "", false, "old", false},
                      SaveCase{"doNotSaveWinsOverTheDialog", true, false, "chosen.wav", false, "old", false},
                      SaveCase{"automaticName", false, true, "", false, "音频/2017年11月22日9时48分13秒.wav", false},
                      SaveCase{"dialogConfirmed", false, false, "chosen.wav", false, "chosen.wav", false},
                      SaveCase{"dialogCancelled", false, false, "", false, "", false},
                      SaveCase{"dialogFolderMissing", false, false, "missing/chosen.wav", false, "old", true},
                      SaveCase{"audioDirectoryUnusable", false, true, "", true, "old", true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The splitter decides the sentences; every one gets a session and a file,
// also a sentence of punctuation alone in a text that has something to say.
TEST_F(RunControllerTest, EveryTextMakesAtLeastOneSentence) {
  const struct {
    const char* text;
    std::vector<std::string> files;
  } cases[] = {
      {"没有句号", {"1"}},
      {"一。。", {"1", "2"}},
      {"一。二", {"1", "2"}},
      {"一。二。", {"1", "2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    fakes().speechReset();
    fakes().audioReset();
    window_.setText(c.text);
    controller_->playSave();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(sessions(), c.files.size());
    EXPECT_EQ(playedFiles(), c.files);
    EXPECT_TRUE(sameBytes(readFile(state().savedPath.get()), wavOf(""))) << "no audio: a 44-byte WAV";
    fs::remove(state().savedPath.get());
  }
}

// A text with nothing to say starts no run: no dialog, no file, no session,
// and the recording saved before stays as it was.
TEST_F(RunControllerTest, ATextWithNothingToSayStartsNoRunAndKeepsTheRecording) {
  const fs::path chosen = dir_ / "chosen.wav";
  std::ofstream(chosen) << "saved earlier";
  state().savedPath.set(chosen);
  window_.setOption(Option::doNotSave, false);
  for (const bool automaticName : {false, true}) {
    window_.setOption(Option::automaticName, automaticName);
    window_.setDialogAnswer(chosen);
    for (const char* text : {"", "   ", "。。。", "\n，！？——……\t"}) {
      SCOPED_TRACE(std::string(automaticName ? "automatic name, " : "save dialog, ") + "text \"" + text + "\"");
      window_.setText(text);
      controller_->playSave();
      EXPECT_EQ(window_.status(), kNothingToSayText);
      EXPECT_TRUE(controller_->idle()) << "a run started";
      EXPECT_TRUE(window_.enabled(Control::playSave));
      EXPECT_TRUE(window_.enabled(Control::voiceSettings));
      ASSERT_TRUE(waitIdle());
    }
  }
  EXPECT_EQ(std::string(fakes().speechLog()), "");
  EXPECT_EQ(window_.dialogsOpened(), 0);
  EXPECT_EQ(readFile(chosen), "saved earlier");
  EXPECT_EQ(state().savedPath.get(), chosen);
  EXPECT_FALSE(fs::exists(audio_)) << "nothing is saved under an automatic name";

  // Something to say among the punctuation still makes a run.
  window_.setText("。。好。。");
  queueSentence(1, 300);
  controller_->playSave();
  EXPECT_EQ(window_.status(), kWorkingText);
  ASSERT_TRUE(waitIdle());
  EXPECT_NE(sessions(), 0u);
}

// A play/save after stop reads the text when its worker starts: emptied
// before that, the run ends at once without a dialog or a file, and the
// stopped run's recording stays.
TEST_F(RunControllerTest, ARunWhoseTextWasEmptiedBeforeItStartedSavesNothing) {
  const fs::path chosen = dir_ / "chosen.wav";
  window_.setOption(Option::doNotSave, false);
  window_.setOption(Option::automaticName, false);
  window_.setDialogAnswer(chosen);
  window_.setText("一。二。");
  const std::string pcm = queueSentences({{1, 300}, {2, 500}});
  window_.holdAfterReads(1);
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return window_.workerHeld(); }));
  controller_->stop();
  controller_->playSave();
  window_.setText("");  // before the new worker's read reaches the GUI thread
  ASSERT_TRUE(window_.pumpUntil([&] { return window_.status() == kNothingToSayText; }));
  window_.release();
  ASSERT_TRUE(waitIdle());

  EXPECT_EQ(window_.dialogsOpened(), 1) << "only the first run asks where to save";
  EXPECT_TRUE(sameBytes(readFile(chosen), wavOf(pcm))) << "the first run's recording stays";
  EXPECT_EQ(sessions(), 2u);
  EXPECT_EQ(window_.status(), kAllCachedText) << "the stopped run's closing comes after the newer run's";
  expectControlsBack();
  EXPECT_EQ(state().runFlag.load(), 0u);
  EXPECT_FALSE(fs::exists(cache_));
}

// A long sentence after a short one: playback waits for its file instead of
// ending the run, and settings changed meanwhile apply to it.
TEST_F(RunControllerTest, PlaybackWaitsForTheNextFileAndLaterSentencesTakeNewSettings) {
  window_.setText("短。很长很长的第二句。");
  queueSentence(1, 400);
  queueSentence(2, 400);
  window_.holdAfterReads(1);

  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil(
      [&] { return window_.workerHeld() && !linesStartingWith(fakes().audioLog(), "Audio_StreamFree").empty(); }));
  // Sentence 1 is over and file 2 is not written: the run must still be on.
  EXPECT_FALSE(window_.pumpUntil([&] { return state().runFlag.load() == 0; }, 300ms));
  EXPECT_FALSE(window_.enabled(Control::playSave));

  window_.setSpeed("80");
  window_.release();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(playedFiles(), (std::vector<std::string>{"1", "2"}));
  const auto begins = linesStartingWith(fakes().speechLog(), "TtsSessionBegin");
  ASSERT_EQ(begins.size(), 2u);
  EXPECT_NE(begins[0].find("speed=50,"), std::string::npos) << begins[0];
  EXPECT_NE(begins[1].find("speed=80,"), std::string::npos) << begins[1];
}

// When pause is pressed: while a sentence sounds, while playback waits for
// the next sentence file, or before the first file exists.
enum class PauseAt { midSentence, waitingForTheNextFile, beforeTheFirstFile };

struct PauseCase {
  const char* name;
  PauseAt at;
  const char* heldFile;  // the sentence file the pause holds
  friend void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.name; }
};

class PauseTest : public RunControllerTest, public ::testing::WithParamInterface<PauseCase> {
 protected:
  // The chunks the stand-in sounded, in order: "<file> <byte position>",
  // the file relative to the cache directory.
  std::vector<std::string> heard() const {
    std::vector<std::string> chunks;
    std::istringstream in(fakes().audioHeard());
    for (std::string line; std::getline(in, line);) {
      const std::size_t space = line.rfind(' ');
      chunks.push_back(fs::path(line.substr(0, space)).lexically_relative(cache_).string() + line.substr(space));
    }
    return chunks;
  }
  bool opened(const std::string& file) const {
    return std::find(playedFiles().begin(), playedFiles().end(), file) != playedFiles().end();
  }
};

// A paused run holds: nothing sounds until play/save, and play/save goes on
// from the byte where the pause found the run, also when it came between
// two sentences or before the first.
TEST_P(PauseTest, NothingSoundsUntilPlaySaveGoesOnFromWhereThePauseHeldIt) {
  const PauseCase& c = GetParam();
  window_.setText("一。二。");
  queueSentences({{1, 400}, {2, 400}});
  constexpr int kEndless = 1 << 30;  // a stream that sounds until freed
  fakes().setActivePolls(c.at == PauseAt::waitingForTheNextFile ? 3 : kEndless);
  if (c.at == PauseAt::waitingForTheNextFile) window_.holdAfterReads(1);
  if (c.at == PauseAt::beforeTheFirstFile) window_.holdAfterReads(0);

  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] {
    switch (c.at) {
      case PauseAt::midSentence:
        return heard().size() >= 3;
      case PauseAt::waitingForTheNextFile:
        return window_.workerHeld() && !linesStartingWith(fakes().audioLog(), "Audio_StreamFree").empty();
      case PauseAt::beforeTheFirstFile:
        return window_.workerHeld();
    }
    return false;
  }));

  controller_->pause();
  const std::vector<std::string> beforePause = heard();
  EXPECT_EQ(window_.status(), kPausedText);
  EXPECT_TRUE(window_.enabled(Control::playSave));
  EXPECT_FALSE(window_.enabled(Control::voiceSettings));

  // The held sentence's file comes while the run is paused.
  fakes().setActivePolls(kEndless);
  window_.release();
  ASSERT_TRUE(window_.pumpUntil([&] { return opened(c.heldFile); }));
  // Holding cannot be seen to end; a sentence started under the pause
  // sounds within a few polls of 5 ms.
  window_.pumpUntil([] { return false; }, 300ms);
  EXPECT_EQ(heard().size(), beforePause.size()) << "chunks sounded under " << kPausedText;

  controller_->playSave();
  EXPECT_EQ(window_.status(), kWorkingText);
  EXPECT_FALSE(window_.enabled(Control::playSave));
  ASSERT_TRUE(window_.pumpUntil([&] { return heard().size() >= beforePause.size() + 3; }));
  const std::vector<std::string> all = heard();
  const std::vector<std::string> resumed(all.begin() + static_cast<std::ptrdiff_t>(beforePause.size()), all.end());
  // Where the run stood: the next chunk of the paused sentence, or the held
  // sentence from its start.
  const std::uint64_t from = c.at == PauseAt::midSentence ? 320 * beforePause.size() : 0;
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(resumed[k], std::string(c.heldFile) + " " + std::to_string(from + 320 * k)) << "chunk " << k;
  }

  controller_->stop();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(sessions(), 2u) << "a resume starts no run";
}

INSTANTIATE_TEST_SUITE_P(Moments, PauseTest,
                         ::testing::Values(PauseCase{"midSentence", PauseAt::midSentence, "1"},
                                           PauseCase{"waitingForTheNextFile", PauseAt::waitingForTheNextFile, "2"},
                                           PauseCase{"beforeTheFirstFile", PauseAt::beforeTheFirstFile, "1"}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST_F(RunControllerTest, StopEndsPlaybackOnlyAndTheRunStillSaves) {
  fakes().setActivePolls(1 << 30);
  window_.setText("一。二。");
  const std::string pcm = queueSentences({{1, 400}, {2, 600}});
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return state().currentStream.load() != 0; }));
  controller_->pause();  // a paused run stopped cannot be resumed afterwards

  controller_->stop();
  EXPECT_EQ(window_.status(), kStoppedText);
  expectControlsBack();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(playedFiles(), std::vector<std::string>{"1"});
  EXPECT_TRUE(sameBytes(readFile(automaticFile_), wavOf(pcm)));
  EXPECT_FALSE(fs::exists(cache_)) << "files written after the stop are removed too";
  EXPECT_FALSE(state().paused.load());
  EXPECT_EQ(state().currentStream.load(), 0u);

  // Play/save now starts a new run instead of resuming the freed stream.
  queueSentence(3, 200);
  queueSentence(4, 200);
  fakes().setActivePolls(2);
  controller_->playSave();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(sessions(), 4u);
}

TEST_F(RunControllerTest, StopBeforeTheFirstFileStillRendersAndSaves) {
  window_.setText("一。");
  const std::string pcm = queueSentence(1, 400);
  window_.holdAfterReads(0);
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return window_.workerHeld(); }));
  controller_->stop();
  window_.release();
  ASSERT_TRUE(waitIdle());
  EXPECT_TRUE(playedFiles().empty());
  EXPECT_TRUE(sameBytes(readFile(automaticFile_), wavOf(pcm)));
  EXPECT_FALSE(fs::exists(cache_));
}

// While a run uses its cache directory, the folder's lock is held, so a copy
// of the program starting meanwhile leaves it alone; the lock goes with the
// folder.
TEST_F(RunControllerTest, TheCacheDirectoryIsLockedWhileTheRunUsesIt) {
  window_.setText("一。二。");
  queueSentences({{1, 300}, {2, 300}});
  window_.holdAfterReads(1);
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return window_.workerHeld(); }));
  const fs::path lock = cache_ / platform::kCacheLockName;
  const int probe = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0) << lock;
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "nobody holds the lock";
  ::close(probe);
  EXPECT_EQ(platform::removeAbandonedCacheDirectories(dir_ / "缓存" / "8"), 0);
  EXPECT_TRUE(fs::exists(cache_ / "1"));

  window_.release();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(playedFiles(), (std::vector<std::string>{"1", "2"}));
  EXPECT_FALSE(fs::exists(cache_));
}

TEST_F(RunControllerTest, StopWithNothingRunningOnlyGivesTheControlsBack) {
  controller_->stop();
  EXPECT_EQ(window_.status(), kStoppedText);
  expectControlsBack();
  EXPECT_TRUE(controller_->idle());
  EXPECT_EQ(std::string(fakes().speechLog()), "");
}

// What a stop leaves a run to do, with no new run after it: with "选择框3"
// (do not save) checked at the stop it abandons the sentence in progress and
// ends; checked later, it ends before its next sentence; else it renders the
// rest behind any live run, writes no sentence file, and saves the whole
// text with its closing status after the stop's.
struct StopCase {
  const char* name;
  bool doNotSaveAtStop;
  bool doNotSaveAfterStop;
  std::size_t sessions;
  bool saves;
  friend void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }
};

class StoppedRunTest : public RunControllerTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedRunTest, RendersOnlyWhatItsSaveNeeds) {
  const StopCase& c = GetParam();
  window_.setText("一。二。三。");
  const std::string first = queueSentence(1, 300);
  fakes().holdText("二");
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return fakes().heldCalls() == 1; }));

  window_.setOption(Option::doNotSave, c.doNotSaveAtStop);
  controller_->stop();
  if (c.doNotSaveAfterStop) window_.setOption(Option::doNotSave, true);
  // Playback has cleaned up: a sentence file written from now on would stay
  // until the run's own end.
  ASSERT_TRUE(window_.pumpUntil([&] { return RunController::livePlaybackWorkers() == 0; }));
  std::string rest;
  if (!c.doNotSaveAtStop) {
    rest = queueSentences({{2, 400}, {3, 600}});
    if (!c.doNotSaveAfterStop) window_.holdAfterReads(2);  // at sentence 3's settings
    fakes().releaseHold();
    if (!c.doNotSaveAfterStop) {
      ASSERT_TRUE(window_.pumpUntil([&] { return window_.workerHeld(); }));
      EXPECT_FALSE(fs::exists(cache_ / "2")) << "a stopped run wrote a sentence file";
    }
    window_.release();
  }
  // With nothing to save the run ends without the hold being released.
  ASSERT_TRUE(waitIdle());

  EXPECT_EQ(sessions(), c.sessions);
  EXPECT_FALSE(fs::exists(cache_));
  const std::vector<std::string> statuses = window_.statuses();
  ASSERT_FALSE(statuses.empty());
  if (c.saves) {
    EXPECT_TRUE(sameBytes(readFile(automaticFile_), wavOf(first + rest))) << "the whole text";
    EXPECT_EQ(statuses.back(), kAllCachedText);
    const auto begins = linesStartingWith(fakes().speechLog(), "TtsSessionBegin");
    ASSERT_EQ(begins.size(), 3u);
    EXPECT_EQ(begins[1].find("priority=low"), std::string::npos) << "begun before the stop: " << begins[1];
    EXPECT_NE(begins[2].find(",priority=low"), std::string::npos) << "rendered after the stop: " << begins[2];
  } else {
    EXPECT_FALSE(fs::exists(audio_));
    EXPECT_EQ(statuses.back(), kStoppedText) << "a run that had nothing left to do says nothing more";
  }
  expectControlsBack();
}

INSTANTIATE_TEST_SUITE_P(
    Options, StoppedRunTest,
    ::testing::Values(StopCase{"doNotSaveEndsTheRenderingAtOnce", true, false, 2, false},
                      StopCase{"doNotSaveCheckedAfterTheStopEndsItBeforeTheNextSentence", false, true, 2, false},
                      StopCase{"savingRunRendersTheRestBehindAndSavesTheWholeText", false, false, 3, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Play/save right after stop, while the first run still renders: the second
// run starts at once and owns the cache folder; the first renders the rest
// for its save alone, and its closing status waits until the second run has
// finished with the window.
TEST_F(RunControllerTest, APlaySaveAfterStopStartsAtOnceAndTheStoppedRunOnlySaves) {
  constexpr int kEndless = 1 << 30;
  fakes().setActivePolls(kEndless);  // each run's first sentence sounds until stopped
  window_.setText("一。二。三。四。五。");
  const std::string first = queueSentences({{1, 300}, {2, 300}, {3, 300}});
  fakes().holdText("四");
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return fakes().heldCalls() == 1 && state().currentStream.load() != 0; }));
  ASSERT_TRUE(fs::exists(cache_ / "3"));

  const std::string second6 = queueSentence(6, 500);
  const std::string second7 = queueSentence(7, 700);
  {
    // Keeps the first run's playback from its clean-up until the second run
    // has cached its files: that clean-up must leave them alone.
    const std::lock_guard transport(state().transportMutex);
    controller_->stop();
    window_.setText("六。七。");
    controller_->playSave();
    EXPECT_EQ(window_.status(), kWorkingText);
    // The second run renders, caches and saves while the first is still
    // held in its fourth sentence.
    ASSERT_TRUE(window_.pumpUntil([&] { return fs::exists(automaticFile_); }));
  }
  ASSERT_TRUE(window_.pumpUntil([&] { return playedFiles().size() == 2; }));
  EXPECT_EQ(fakes().heldCalls(), 1);
  EXPECT_TRUE(sameBytes(readFile(automaticFile_), wavOf(second6 + second7)));
  EXPECT_FALSE(fs::exists(cache_ / "3")) << "the first run's files stay beside the second run's";
  ASSERT_TRUE(window_.pumpUntil([&] { return RunController::livePlaybackWorkers() == 1; }))
      << "the first run's playback has cleaned up";

  const std::string rest = queueSentences({{4, 400}, {5, 600}});
  fakes().releaseHold();
  const fs::path numbered = audio_ / (std::string(kTimeText) + "(2).wav");
  ASSERT_TRUE(window_.pumpUntil([&] { return fs::exists(numbered); }));
  EXPECT_TRUE(sameBytes(readFile(numbered), wavOf(first + rest))) << "the stopped run saves its whole text";
  // The second run's sentence files, untouched by the first.
  EXPECT_TRUE(sameBytes(readFile(cache_ / "1"), wavOf(second6)));
  EXPECT_TRUE(sameBytes(readFile(cache_ / "2"), wavOf(second7)));
  for (const char* file : {"3", "4", "5"}) {
    EXPECT_FALSE(fs::exists(cache_ / file)) << "sentence file " << file << " of the stopped run";
  }
  const auto begins = linesStartingWith(fakes().speechLog(), "TtsSessionBegin");
  ASSERT_EQ(begins.size(), 7u);  // first run 1 to 4; second run 6, 7; first run 5
  for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(begins[k].find("priority=low"), std::string::npos) << begins[k];
  EXPECT_NE(begins[6].find(",priority=low"), std::string::npos) << begins[6];

  // The second run still plays: the first one's closing status must not
  // replace its status. It cannot be seen to wait; a worker that did not
  // would end within a few polls.
  EXPECT_FALSE(window_.pumpUntil([] { return RunController::liveSynthesisWorkers() == 0; }, 300ms));
  std::vector<std::string> statuses = window_.statuses();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), kAllCachedText), 1) << "only the second run's";
  EXPECT_EQ(state().savedPath.get(), automaticFile_);

  controller_->stop();
  ASSERT_TRUE(waitIdle());
  statuses = window_.statuses();
  ASSERT_GE(statuses.size(), 2u);
  EXPECT_EQ(statuses[statuses.size() - 2], kStoppedText);
  EXPECT_EQ(statuses.back(), kAllCachedText) << "the stopped run's closing comes last";
  EXPECT_EQ(state().savedPath.get(), numbered) << "the run that spoke last";
  EXPECT_FALSE(fs::exists(cache_));
  expectControlsBack();
}

// A stopped run that saves through the dialog asks only once the newer run
// has finished with the window; its answer is its own.
TEST_F(RunControllerTest, AStoppedRunsSaveDialogWaitsForTheLiveRun) {
  constexpr int kEndless = 1 << 30;
  window_.setOption(Option::automaticName, false);
  const fs::path newer = dir_ / "newer.wav";
  const fs::path older = dir_ / "older.wav";
  window_.setDialogAnswer(newer);
  window_.setText("一。二。");
  const std::string first = queueSentence(1, 300);
  fakes().holdText("二");
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return fakes().heldCalls() == 1; }));
  controller_->stop();

  window_.setText("三。");
  const std::string second = queueSentence(3, 500);
  fakes().setActivePolls(kEndless);
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return fs::exists(newer); }));
  EXPECT_EQ(window_.dialogsOpened(), 1);
  EXPECT_TRUE(sameBytes(readFile(newer), wavOf(second)));

  window_.setDialogAnswer(older);
  const std::string rest = queueSentence(2, 400);
  fakes().releaseHold();
  ASSERT_TRUE(window_.pumpUntil(
      [&] { return linesStartingWith(fakes().speechLog(), "TtsSessionEnd").size() == 3; }));
  // Rendered; the dialog cannot be seen to wait, one that did not would open
  // within a few polls.
  EXPECT_FALSE(window_.pumpUntil([&] { return window_.dialogsOpened() > 1; }, 300ms))
      << "a dialog opened over the live run";
  EXPECT_FALSE(state().runFlag.load() == 0) << "the live run still plays";

  controller_->stop();
  ASSERT_TRUE(waitIdle());
  EXPECT_EQ(window_.dialogsOpened(), 2);
  EXPECT_TRUE(sameBytes(readFile(older), wavOf(first + rest)));
  EXPECT_TRUE(sameBytes(readFile(newer), wavOf(second)));
  EXPECT_EQ(state().savedPath.get(), older);
}

// Closing while a stopped run waits for the live run to finish with the
// window: the wait ends, both runs' workers are joined, and the stopped run
// asks nothing and saves nothing more.
TEST_F(RunControllerTest, ClosingEndsAStoppedRunsWaitForTheWindow) {
  window_.setOption(Option::automaticName, false);
  const fs::path newer = dir_ / "newer.wav";
  window_.setDialogAnswer(newer);
  window_.setText("一。二。");
  queueSentence(1, 300);
  fakes().holdText("二");
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return fakes().heldCalls() == 1; }));
  controller_->stop();
  window_.setText("三。");
  queueSentence(3, 500);
  fakes().setActivePolls(1 << 30);  // the live run plays until the close
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return fs::exists(newer); }));
  queueSentence(2, 400);
  window_.setDialogAnswer(dir_ / "older.wav");
  fakes().releaseHold();
  ASSERT_TRUE(window_.pumpUntil(
      [&] { return linesStartingWith(fakes().speechLog(), "TtsSessionEnd").size() == 3; }));

  auto done = std::async(std::launch::async, [&] { controller_->shutdown(); });
  ASSERT_EQ(done.wait_for(20s), std::future_status::ready) << "closing hangs on the waiting run";
  EXPECT_EQ(RunController::liveSynthesisWorkers(), 0);
  EXPECT_EQ(RunController::livePlaybackWorkers(), 0);
  EXPECT_EQ(window_.dialogsOpened(), 1) << "only the live run asked";
  EXPECT_FALSE(fs::exists(dir_ / "older.wav"));
}

// A sentence the library could not make, whether it refused the text or
// its synthesis process failed twice, is named in the closing status with
// the library's reason; the audio made before the failure is kept.
TEST_F(RunControllerTest, ASentenceTheLibraryCouldNotMakeIsNamedWithItsReason) {
  const struct {
    const char* name;
    int textPutResult;
    int audioError;
    std::size_t audioBefore;
    int code;
  } cases[] = {
      {"text refused", TTS_ERROR_ENCODING, 0, 0, TTS_ERROR_ENCODING},
      {"process failed before any audio", TTS_ERROR_SYNTHESIS_PROCESS, 0, 0, TTS_ERROR_SYNTHESIS_PROCESS},
      {"process failed after some audio", 0, TTS_ERROR_SYNTHESIS_PROCESS, 320, TTS_ERROR_SYNTHESIS_PROCESS},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fakes().speechReset();
    window_.setText("好。");
    fakes().setResult("TtsTextPut", c.textPutResult);
    const std::string made(c.audioBefore, 7);
    if (c.audioError != 0) fakes().addAudio(made.data(), static_cast<unsigned>(made.size()), TTS_AUDIO_MORE, c.audioError);
    controller_->playSave();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(window_.status(), std::string(kSentencesFailedText) + "1" + std::string(kSentencesFailedMiddle) +
                                    "1句：fake error " + std::to_string(c.code) + "）");
    EXPECT_TRUE(sameBytes(readFile(state().savedPath.get()), wavOf(made)));
    fs::remove(state().savedPath.get());
  }
}

// Shutdown never waits for a worker that waits for the GUI thread.
enum class Wait { saveDialog, settingsRead, soundingStream };

class ShutdownTest : public RunControllerTest, public ::testing::WithParamInterface<Wait> {};

TEST_P(ShutdownTest, ReleasesTheWaitingWorkerAndSavesNothingMore) {
  const Wait wait = GetParam();
  window_.setText("一。二。");
  queueSentences({{1, 300}, {2, 300}});
  if (wait == Wait::saveDialog) {
    window_.setOption(Option::automaticName, false);
    window_.holdDialog();
  }
  if (wait == Wait::settingsRead) window_.holdAfterReads(1);
  if (wait == Wait::soundingStream) fakes().setActivePolls(1 << 30);
  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] {
    switch (wait) {
      case Wait::saveDialog:
        return window_.dialogsOpened() == 1;
      case Wait::settingsRead:
        return window_.workerHeld();
      case Wait::soundingStream:
        return state().currentStream.load() != 0;
    }
    return false;
  }));

  const std::string stream = std::to_string(state().currentStream.load());

  auto done = std::async(std::launch::async, [&] { controller_->shutdown(); });
  ASSERT_EQ(done.wait_for(20s), std::future_status::ready) << "shutdown hangs";
  if (wait == Wait::soundingStream) {
    EXPECT_NE(std::string(fakes().audioLog()).find("Audio_StreamFree stream=" + stream), std::string::npos);
  } else {
    EXPECT_FALSE(fs::exists(automaticFile_)) << "a closing program saves nothing more";
    EXPECT_EQ(window_.dialogsOpened(), wait == Wait::saveDialog ? 1 : 0);
  }
  const std::size_t rendered = sessions();
  if (wait == Wait::settingsRead) {
    EXPECT_EQ(rendered, 1u) << "the held sentence is not rendered after shutdown";
  }
  controller_->playSave();  // ignored from now on
  window_.pumpPending();
  EXPECT_EQ(sessions(), rendered);
}

INSTANTIATE_TEST_SUITE_P(Waits, ShutdownTest,
                         ::testing::Values(Wait::saveDialog, Wait::settingsRead, Wait::soundingStream),
                         [](const auto& testInfo) {
                           switch (testInfo.param) {
                             case Wait::saveDialog:
                               return std::string("saveDialog");
                             case Wait::settingsRead:
                               return std::string("settingsRead");
                             case Wait::soundingStream:
                               return std::string("soundingStream");
                           }
                           return std::string();
                         });

}  // namespace
}  // namespace vemora
