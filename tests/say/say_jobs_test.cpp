// -j N: sentences render on N threads side by side, sentence i always in
// synthesis process i mod N, and are written in order. The speech stand-in
// tells sessions apart by their text here (value=length: every sample of a
// session is its text's length in bytes), since sessions on several
// threads begin in no fixed order; sentence k of these texts is k times
// "甲" and a full stop, 3k + 3 bytes in UTF-8.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fake_runtime.h"
#include "say_process.h"
#include "support/file_bytes.h"
#include "support/sound_file.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto kLimit = 60s;

// Sentences 1 to `count`, each a different length.
std::string growingSentences(int count) {
  std::string text;
  for (int k = 1; k <= count; ++k) {
    for (int i = 0; i < k; ++i) text += "甲";
    text += "。";
  }
  return text;
}

int bytesOfSentence(int k) { return 3 * k + 3; }

std::vector<int> bytesOfSentences(int count) {
  std::vector<int> bytes;
  for (int k = 1; k <= count; ++k) bytes.push_back(bytesOfSentence(k));
  return bytes;
}

// What the stand-in's log says of each session.
struct SessionSeen {
  int process = -1;  // the session's process=K; -1 when not given
  int textBytes = -1;
};

std::string valueAfter(const std::string& line, const std::string& key) {
  const auto at = line.find(key);
  if (at == std::string::npos) return {};
  const auto start = at + key.size();
  return line.substr(start, line.find_first_of(", ", start) - start);
}

struct SpeechLogReading {
  std::map<std::string, SessionSeen> sessions;  // by identifier
  std::string loginParams;
  int mostOpen = 0;  // sessions open at once
};

SpeechLogReading readSpeechLog(const std::string& log) {
  SpeechLogReading reading;
  std::istringstream lines(log);
  int process = -1;  // of the TtsSessionBegin line just before
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("TtsLogin ")) reading.loginParams = line.substr(line.find("params=") + 7);
    if (line.starts_with("TtsSessionBegin ")) {
      const std::string value = valueAfter(line, ",process=");
      process = value.empty() ? -1 : std::stoi(value);
    }
    if (line.starts_with("FakeSpeech open=")) {
      reading.mostOpen = std::max(reading.mostOpen, std::stoi(valueAfter(line, "open=")));
      reading.sessions[valueAfter(line, " session=")].process = process;
    }
    if (line.starts_with("TtsTextPut session=") && line.find(" length=") != std::string::npos) {
      reading.sessions[valueAfter(line, "session=")].textBytes = std::stoi(valueAfter(line, " length="));
    }
  }
  return reading;
}

// The process each sentence was rendered in, by sentence from 1.
std::map<int, int> processBySentence(const SpeechLogReading& reading) {
  std::map<int, int> processes;
  for (const auto& [id, session] : reading.sessions) processes[(session.textBytes - 3) / 3] = session.process;
  return processes;
}

struct JobsCase {
  const char* name;
  std::vector<std::string> options;
  int sentences;
  std::string loginProcesses;  // ",processes=N" expected in the login; empty: none at all
  int processes;               // sentence k renders in process (k - 1) mod this; 0: not checked
  friend void PrintTo(const JobsCase& c, std::ostream* os) { *os << c.name; }
};

class SayJobsTest : public ::testing::TestWithParam<JobsCase> {};

TEST_P(SayJobsTest, EachSentenceRendersInItsProcessAndIsWrittenInOrder) {
  const JobsCase& c = GetParam();
  const FakeRuntime runtime(FakeRuntime::Modules::Speech);
  TempDir dir;
  const fs::path out = dir / "out.wav";
  std::vector<std::string> arguments = c.options;
  arguments.insert(arguments.end(), {"-e", "UTF8", "-o", out.string(), growingSentences(c.sentences)});
  const SayResult result = RunSay(arguments, {}, runtime.Environment("audio=320,value=length"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(sampleRuns(readSound(out).samples), bytesOfSentences(c.sentences));

  const SpeechLogReading reading = readSpeechLog(runtime.SpeechLog());
  if (c.loginProcesses.empty()) {
    EXPECT_EQ(reading.loginParams.find("processes="), std::string::npos) << reading.loginParams;
  } else {
    EXPECT_TRUE(reading.loginParams.ends_with(c.loginProcesses)) << reading.loginParams;
  }
  const std::map<int, int> processes = processBySentence(reading);
  ASSERT_EQ(processes.size(), static_cast<std::size_t>(c.sentences)) << runtime.SpeechLog();
  for (const auto& [sentence, process] : processes) {
    EXPECT_GE(process, 0) << "sentence " << sentence;
    if (c.processes > 0) {
      EXPECT_EQ(process, (sentence - 1) % c.processes) << "sentence " << sentence;
    }
  }
  if (c.processes > 0) {
    EXPECT_LE(reading.mostOpen, std::min(c.processes, c.sentences));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, SayJobsTest,
    ::testing::Values(JobsCase{"ShortOption", {"-j", "3"}, 11, ",processes=3", 3},
                      JobsCase{"LongOption", {"--jobs=2"}, 7, ",processes=2", 2},
                      JobsCase{"OneJob", {"-j1"}, 4, ",processes=1", 1},
                      // More processes than sentences: each sentence its own.
                      JobsCase{"MoreJobsThanSentences", {"--jobs", "64"}, 3, ",processes=64", 64},
                      JobsCase{"LibraryDefault", {}, 5, "", 0}),
    [](const auto& param) { return std::string(param.param.name); });

// Sessions 1 and 2 each wait until two are open at once, so a run that
// rendered one sentence at a time would fail them (after the stand-in's
// minute); the window of sentences in flight lets the other thread run
// ahead while sentence 1 waits.
TEST(SayJobsTest, TwoJobsRenderSideBySideAndTwoRunsGiveTheSameBytes) {
  const FakeRuntime runtime(FakeRuntime::Modules::Speech);
  TempDir dir;
  constexpr int kSentences = 40;
  std::vector<std::string> files;
  for (const char* run : {"first.wav", "second.wav"}) {
    const fs::path out = dir / run;
    const SayResult result = RunSay({"-j", "2", "-e", "UTF8", "-o", out.string(), growingSentences(kSentences)}, {},
                                    runtime.Environment("audio=320,piece=100,value=length,meet=2"));
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_EQ(sampleRuns(readSound(out).samples), bytesOfSentences(kSentences));
    files.push_back(readFile(out));
  }
  EXPECT_TRUE(files[0] == files[1]) << "the files differ";
  EXPECT_EQ(readSpeechLog(runtime.SpeechLog()).mostOpen, 2);
}

// A failed sentence on one thread is named by its number in the text, the
// others are written in order, and the run fails; a synthesis process that
// failed twice (10011) is such a failure.
TEST(SayJobsTest, AFailedSentenceIsNamedByItsNumberAndTheRestIsWritten) {
  const FakeRuntime runtime(FakeRuntime::Modules::Speech);
  TempDir dir;
  const fs::path out = dir / "out.wav";
  const std::string script = "audio=320,value=length,refuse-length=" + std::to_string(bytesOfSentence(4)) + ":10011";
  const SayResult result =
      RunSay({"-j", "3", "-e", "UTF8", "-o", out.string(), growingSentences(7)}, {}, runtime.Environment(script));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("sentence 4 of 7 failed: \"甲甲甲甲。\": fake error 10011\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("lacks 1 of 7 sentences (4)"), std::string::npos) << result.err;
  std::vector<int> written = bytesOfSentences(7);
  written.erase(written.begin() + 3);
  EXPECT_EQ(sampleRuns(readSound(out).samples), written);
}

// Sentence 2 renders on the second thread until it is aborted, while the
// first thread fills the window and waits for room: a stop ends both and
// leaves no file.
TEST(SayJobsTest, AStopEndsEveryThreadAlsoThoseWaitingForRoom) {
  const FakeRuntime runtime(FakeRuntime::Modules::Speech);
  TempDir dir;
  const std::string sentenceTwo = std::to_string(bytesOfSentence(2));
  SayProcess process({"-j", "2", "-e", "UTF8", "-o", (dir / "out.wav").string(), growingSentences(30)}, {},
                     runtime.Environment("audio=320,endless-length=" + sentenceTwo));
  ASSERT_TRUE(runtime.AwaitSpeechCall(" length=" + sentenceTwo + " text=")) << runtime.SpeechLog();
  ::kill(process.pid(), SIGINT);
  const SayResult result = process.finish(kLimit);
  ASSERT_FALSE(result.timedOut) << "the run did not stop; speech log:\n" << runtime.SpeechLog();
  EXPECT_EQ(result.exitStatus, 128 + SIGINT) << result.err;
  EXPECT_NE(runtime.SpeechLog().find("TtsTextPut aborted session="), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir.path())) << entries(dir.path()).front();
}

// Speaking aloud plays every sentence, the first as soon as it is made,
// whatever thread made it.
TEST(SayJobsTest, SpeakingAloudPlaysEverySentence) {
  const FakeRuntime runtime;
  const SayResult result =
      RunSay({"-j", "2", "-e", "UTF8", growingSentences(6)}, {}, runtime.Environment("audio=320,value=length"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string log = runtime.AudioLog();
  int played = 0;
  for (auto at = log.find("Audio_ChannelPlay"); at != std::string::npos; at = log.find("Audio_ChannelPlay", at + 1)) {
    ++played;
  }
  EXPECT_EQ(played, 6) << log;
}

// With the real speech library: two runs of -j 2 give the same bytes, and
// the file holds every sentence (as long as -j 1's, give or take eSpeak's
// carried-over state).
TEST(SayJobsTest, TheSameTextAndJobsGiveTheSameBytesWithTheSpeechLibrary) {
  TempDir dir;
  const std::string text = "你好。今天天气很好。我们一起去公园。晚上听音乐。明天见。";
  std::vector<std::string> files;
  for (const char* run : {"first.wav", "second.wav"}) {
    const SayResult result = RunSay({"-j", "2", "-o", (dir / run).string(), "--", text});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    files.push_back(readFile(dir / run));
  }
  EXPECT_TRUE(files[0] == files[1]) << "the files differ";
  const SayResult single = RunSay({"-j", "1", "-o", (dir / "single.wav").string(), "--", text});
  ASSERT_EQ(single.exitStatus, 0) << single.err;
  const double frames = static_cast<double>(readSound(dir / "first.wav").info.frames);
  const double singleFrames = static_cast<double>(readSound(dir / "single.wav").info.frames);
  EXPECT_NEAR(frames / singleFrames, 1.0, 0.05);
}

// A one-sentence text renders in vemora-say's own process and starts no
// synthesis process (a planted crash in every synthesis process does not
// reach it), yet sounds as the first sentence of a longer text does, which
// a fresh synthesis process renders.
TEST(SayJobsTest, AOneSentenceTextRendersHereAndSoundsAsInASynthesisProcess) {
  TempDir dir;
  const auto alone = dir / "alone.wav";
  const SayResult here =
      RunSay({"-o", alone.string(), "--", "你好。"}, {}, {{"VEMORA_SYNTHESIS_FAULTS", "crash:你好"}});
  ASSERT_EQ(here.exitStatus, 0) << here.err;
  const auto longer = dir / "longer.wav";
  const SayResult processes = RunSay({"-j", "1", "-o", longer.string(), "--", "你好。明天见。"});
  ASSERT_EQ(processes.exitStatus, 0) << processes.err;
  const std::vector<short> first = readSound(alone).samples;
  const std::vector<short> both = readSound(longer).samples;
  ASSERT_GT(first.size(), 16000U / 4);
  ASSERT_GT(both.size(), first.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
}

}  // namespace
}  // namespace vemora::testing
