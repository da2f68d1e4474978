// Faults from outside during a run, against the module stand-ins: the cache
// directory removed between sentences and a save folder that is read-only or
// full. No crash, no hang, the user told, and nothing already saved lost.

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "run_faults.h"
#include "speech/spoken_pieces.h"
#include "run/synthesis_worker.h"

namespace vemora::testing {
namespace {

namespace fs = std::filesystem;
using Option = WindowControls::Option;

const ::testing::Environment* const kFakeModules = ::testing::AddGlobalTestEnvironment(new FakeModulesEnvironment);

TEST_F(FaultRunTest, TheCacheDirectoryRemovedBetweenSentencesLosesNothing) {
  window_.setOption(Option::doNotSave, false);
  window_.setOption(Option::automaticName, true);
  window_.setText("一。二。三。");
  const std::string pcm = queueSentences({{1, 900}, {2, 1100}, {3, 700}});
  window_.holdAfterReads(1);  // held before sentence 2 is rendered

  controller_->playSave();
  ASSERT_TRUE(window_.pumpUntil([&] { return window_.workerHeld(); }));
  fs::remove_all(dir_ / "缓存");
  window_.release();
  ASSERT_TRUE(waitIdle()) << "the run hangs";

  EXPECT_TRUE(sameBytes(readFile(automaticFile_), wavOf(pcm))) << "every sentence is saved, in order";
  EXPECT_EQ(controller_->state().savedPath.get(), automaticFile_);
  expectControlsBack();
  EXPECT_FALSE(fs::exists(cache_)) << "the sentence files written again are cleaned up";
}

// Ten megabytes of text with one sentence of 200,000 characters: every
// sentence is spoken, none of the library's texts is longer than a piece,
// and the run ends.
TEST_F(FaultRunTest, TenMegabytesWithAVeryLongSentenceAreSpokenInBoundedPieces) {
  std::string text;
  std::string clause;
  for (int i = 0; i < 40; ++i) clause += "很";
  clause += "，";
  std::size_t sentences = 0;
  std::string huge;
  for (int i = 0; i < 200000; ++i) huge += "长";  // no clause mark at all
  while (text.size() < 10u << 20) {
    if (sentences == 100) {
      text += huge + "。";
    } else {
      for (int k = 0; k < 60; ++k) text += clause;  // 2,460 characters
      text += "。";
    }
    ++sentences;
  }
  const std::size_t expectedPieces = SplitSpokenPieces(text).size();
  ASSERT_GT(expectedPieces, 3 * sentences - 1);
  // It saves, so the stopped run renders all of it.
  window_.setOption(Option::doNotSave, false);
  window_.setText(text);

  controller_->playSave();
  controller_->stop();  // the rest is rendered for the save without playing
  ASSERT_TRUE(waitIdle()) << "the run does not end";

  std::size_t sessions = 0;
  std::size_t longest = 0;
  const std::string log = fakes().speechLog();
  for (std::size_t at = log.find("TtsTextPut session="); at != std::string::npos;
       at = log.find("TtsTextPut session=", at + 1)) {
    ++sessions;
    const std::size_t length = log.find(" length=", at) + 8;
    longest = std::max<std::size_t>(longest, std::stoul(log.substr(length, 12)));
  }
  EXPECT_EQ(sessions, expectedPieces);
  EXPECT_LE(longest, kMaxPieceCharacters * 3) << "bytes of the longest text given to the library";
  expectControlsBack();
}

// The speech library refuses every sentence: the run still ends and gives
// the controls back, and its closing text says which sentences are missing
// and why instead of claiming everything was cached.
TEST_F(FaultRunTest, SentencesTheLibraryRefusesAreNamedNotHidden) {
  fakes().setResult("TtsTextPut", TTS_ERROR_ENGINE);
  window_.setOption(Option::doNotSave, true);
  window_.setText("一。二。三。");

  controller_->playSave();
  ASSERT_TRUE(waitIdle()) << "the run hangs";

  const std::vector<std::string> statuses = window_.statuses();
  EXPECT_EQ(std::find(statuses.begin(), statuses.end(), kAllCachedText), statuses.end())
      << "a run that lost sentences does not say all was cached";
  const std::string closing = window_.status();
  EXPECT_NE(closing.find("3"), std::string::npos) << closing;
  EXPECT_NE(closing.find("fake error " + std::to_string(TTS_ERROR_ENGINE)), std::string::npos)
      << "the library's reason is shown: " << closing;
  expectControlsBack();
}

// A folder that refuses writes: a read-only tmpfs where mounting is allowed,
// else (not root) one without write permission.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const fs::path& path) : path_(path) {
    fs::create_directories(path_);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=1m,mode=0700") == 0) {
      mounted_ = true;
      std::ofstream(path_ / "chosen.wav") << "saved earlier";
      usable_ = ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    } else if (::geteuid() != 0) {
      std::ofstream(path_ / "chosen.wav") << "saved earlier";
      fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_exec);
      usable_ = true;
    }
  }
  ~ReadOnlyFolder() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, ec);
  }
  bool usable() const { return usable_; }

 private:
  fs::path path_;
  bool mounted_ = false;
  bool usable_ = false;
};

TEST_F(FaultRunTest, AReadOnlySaveFolderIsReportedAndKeepsWhatItHolds) {
  ReadOnlyFolder folder(dir_ / "readonly");
  if (!folder.usable()) GTEST_SKIP() << "root without permission to mount: no folder refuses our writes";
  const fs::path earlier = dir_ / "earlier.wav";
  std::ofstream(earlier) << "the last saved file";
  controller_->state().savedPath.set(earlier);
  window_.setOption(Option::doNotSave, false);
  window_.setOption(Option::automaticName, false);
  window_.setDialogAnswer(dir_ / "readonly" / "chosen.wav");
  window_.setText("一。二。");
  queueSentence(1, 800);
  queueSentence(2, 800);

  controller_->playSave();
  ASSERT_TRUE(waitIdle());

  EXPECT_EQ(window_.status().rfind(kSaveFailedText, 0), 0u) << window_.status();
  EXPECT_EQ(controller_->state().savedPath.get(), earlier) << "the saved path names a file that is there";
  EXPECT_EQ(readFile(dir_ / "readonly" / "chosen.wav"), "saved earlier");
  EXPECT_EQ(readFile(earlier), "the last saved file");
  expectControlsBack();
}

// A full disk: every write past a few kilobytes fails (the file-size limit,
// which binds root as well, with SIGXFSZ ignored so the write returns EFBIG).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
  }

 private:
  rlimit previous_{};
  void (*previousHandler_)(int) = nullptr;
};

TEST_F(FaultRunTest, AFullDiskFailsTheSaveVisiblyAndKeepsTheEarlierFile) {
  const fs::path target = dir_ / "chosen.wav";
  std::ofstream(target) << "saved earlier";
  controller_->state().savedPath.set(target);
  window_.setOption(Option::doNotSave, false);
  window_.setOption(Option::automaticName, false);
  window_.setDialogAnswer(target);
  window_.setText("一。二。三。");
  queueSentences({{1, 6000}, {2, 6000}, {3, 6000}});  // each sentence file fits, the whole does not

  {
    const FileSizeLimit full(16 * 1024);
    controller_->playSave();
    ASSERT_TRUE(waitIdle()) << "the run hangs";
  }

  EXPECT_EQ(window_.status().rfind(kSaveFailedText, 0), 0u) << window_.status();
  EXPECT_EQ(readFile(target), "saved earlier") << "the earlier file is not replaced by a part";
  EXPECT_EQ(controller_->state().savedPath.get(), target);
  expectNoPartFile();
  expectControlsBack();
}

// A failed save loses nothing: the dialog asks again with the name that
// failed, in the folder of the last file saved (else the audio folder), and
// again after each failure, until a save succeeds; the same after an
// automatic name fails.
struct FailedSaveCase {
  const char* name;
  bool automaticName;
  bool savedBefore;
  friend void PrintTo(const FailedSaveCase& c, std::ostream* out) { *out << c.name; }
};

class FailedSaveTest : public FaultRunTest, public ::testing::WithParamInterface<FailedSaveCase> {};

TEST_P(FailedSaveTest, AsksAgainUntilTheSpeechIsSaved) {
  const FailedSaveCase& c = GetParam();
  const fs::path earlierFolder = dir_ / "上次";
  fs::create_directories(earlierFolder);
  if (c.savedBefore) {
    controller_->state().savedPath.set(earlierFolder / "上次.wav");
    controller_->state().savedPath.set({});  // a cancelled dialog since keeps the folder
  }
  const fs::path expectedFolder = c.savedBefore ? earlierFolder : audio_;
  // Each save fails until the last: a chosen name in a folder that is not
  // there, an automatic name where a file takes the audio folder's place.
  const fs::path firstTarget = c.automaticName ? automaticFile_ : dir_ / "无此文件夹" / "第一次.wav";
  if (c.automaticName) std::ofstream(audio_) << "not a folder";
  const fs::path missing = dir_ / "也无此文件夹" / "第二次.wav";
  const fs::path saved = dir_ / "第三次.wav";
  window_.setOption(Option::doNotSave, false);
  window_.setOption(Option::automaticName, c.automaticName);
  window_.setDialogAnswer(firstTarget);
  int retries = 0;
  window_.setRetryAnswer([&](const fs::path&) { return ++retries == 1 ? missing : saved; });
  window_.setText("一。二。");
  const std::string pcm = queueSentences({{1, 600}, {2, 600}});

  controller_->playSave();
  ASSERT_TRUE(waitIdle()) << "the run hangs";

  const std::vector<fs::path> suggested = window_.suggestions();
  ASSERT_EQ(suggested.size(), 2u);
  EXPECT_EQ(suggested[0], expectedFolder / firstTarget.filename());
  EXPECT_EQ(suggested[1], expectedFolder / missing.filename()) << "asked again after the second failure";
  EXPECT_TRUE(sameBytes(readFile(saved), wavOf(pcm))) << "the speech is saved in the end";
  EXPECT_EQ(controller_->state().savedPath.get(), saved);
  EXPECT_EQ(window_.status(), kAllCachedText) << "the failure is not left on show once saved";
  expectNoPartFile();
  expectControlsBack();
}

INSTANTIATE_TEST_SUITE_P(FaultRunTest, FailedSaveTest,
                         ::testing::Values(FailedSaveCase{"ChosenNameSavedBefore", false, true},
                                           FailedSaveCase{"ChosenNameNothingSavedBefore", false, false},
                                           FailedSaveCase{"AutomaticNameSavedBefore", true, true},
                                           FailedSaveCase{"AutomaticNameNothingSavedBefore", true, false}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// Sentence files that cannot be written: the run still ends and gives the
// controls back, plays what was written up to the first missing file, and
// its closing text counts the sentences not cached and names the first with
// the system's reason, beside the sentences the library refused.
enum class CacheFault { readOnlyFolder, fullDisk };

struct UnwrittenCase {
  const char* name;
  CacheFault fault;
  bool firstRefused;  // the library fails on sentence 1 as well
  std::vector<std::string> played;
  std::string closing;  // what the closing text says after its opening, up to the reason
  const char* named;    // the sentence file (or "" the cache folder) the reason names
  std::string reason;   // the system's reason; empty: whichever the folder gives
  friend void PrintTo(const UnwrittenCase& c, std::ostream* out) { *out << c.name; }
};

class UnwrittenSentenceTest : public FaultRunTest, public ::testing::WithParamInterface<UnwrittenCase> {};

TEST_P(UnwrittenSentenceTest, AreCountedAndNamedInTheClosingText) {
  const UnwrittenCase& c = GetParam();
  window_.setOption(Option::doNotSave, true);
  window_.setText("一。二。三。");
  if (c.firstRefused) fakes().addAudio(nullptr, 0, TTS_AUDIO_MORE, TTS_ERROR_ENGINE);
  // Under a 16 KiB file-size limit only the second sentence's file is too big.
  if (!c.firstRefused) queueSentence(1, 1000);
  queueSentences({{2, 20000}, {3, 1000}});
  std::optional<ReadOnlyFolder> readOnly;
  std::optional<FileSizeLimit> full;
  if (c.fault == CacheFault::readOnlyFolder) {
    readOnly.emplace(cache_.parent_path());
    if (!readOnly->usable()) GTEST_SKIP() << "root without permission to mount: no folder refuses our writes";
  } else {
    full.emplace(16 * 1024);
  }

  controller_->playSave();
  ASSERT_TRUE(waitIdle()) << "the run hangs";
  full.reset();

  const std::vector<std::string> statuses = window_.statuses();
  EXPECT_EQ(std::find(statuses.begin(), statuses.end(), kAllCachedText), statuses.end())
      << "a run that could not cache its sentences does not say all was cached";
  const std::string closing = window_.status();
  const fs::path named = *c.named ? cache_ / c.named : cache_;
  EXPECT_EQ(closing.rfind(std::string(kSentencesFailedText) + c.closing + named.string() + ": " + c.reason, 0), 0u)
      << closing;
  EXPECT_EQ(closing.substr(closing.size() - std::string("）").size()), "）") << closing;
  std::vector<std::string> played;
  const std::string log = fakes().audioLog();
  for (const std::string name : {"1", "2", "3"}) {
    if (log.find("file=" + (cache_ / name).string() + " ") != std::string::npos) played.push_back(name);
  }
  EXPECT_EQ(played, c.played) << "played up to the first sentence not cached";
  expectControlsBack();
}

const std::string kTooLarge = std::system_category().message(EFBIG);
const std::string kRefused = "1句没有合成（第1句：fake error " + std::to_string(TTS_ERROR_ENGINE) + "），";

INSTANTIATE_TEST_SUITE_P(
    Faults, UnwrittenSentenceTest,
    ::testing::Values(UnwrittenCase{"readOnlyCacheFolder", CacheFault::readOnlyFolder, false, {},
                                    "3句没有写入缓存（第1句：", "", ""},
                      UnwrittenCase{"fullDisk", CacheFault::fullDisk, false, {"1"}, "1句没有写入缓存（第2句：", "2",
                                    kTooLarge + "）"},
                      UnwrittenCase{"fullDiskAndARefusedSentence", CacheFault::fullDisk, true, {"1"},
                                    kRefused + "1句没有写入缓存（第2句：", "2", kTooLarge + "）"}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace vemora::testing
