// The synthesis processes behind the library: sessions render side by side,
// and a process that dies or hangs costs at most its own session.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "speech_client.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace speech_test;
using namespace std::chrono_literals;

const std::string kParams = session_params("xiaoyan");
std::string pinned(int process) { return kParams + ",process=" + std::to_string(process); }

constexpr std::string_view kSentence = "今天天气很好，我们去公园散步吧。";
constexpr std::string_view kOtherSentence = "这本书一共有三百二十页。";

// The processes this test program started: the children of all its threads.
std::set<pid_t> childProcesses() {
  std::set<pid_t> children;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid = 0; list >> pid;) children.insert(pid);
  }
  return children;
}

// The one-letter state of a process ('T' when stopped), or '?' when gone.
char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

// Waits (with a generous bound) until a child process is stopped.
bool awaitStoppedChild() {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < until) {
    for (const pid_t pid : childProcesses()) {
      if (processState(pid) == 'T') return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

void login(const std::string& params) { ASSERT_EQ(TtsLogin("", "", ("appid=b83f2e9d," + params).c_str()), TTS_OK); }

// A planted fault for the processes started from here on.
class PlantedFault {
 public:
  explicit PlantedFault(const std::string& fault) { ::setenv("VEMORA_SYNTHESIS_FAULTS", fault.c_str(), 1); }
  ~PlantedFault() { ::unsetenv("VEMORA_SYNTHESIS_FAULTS"); }
  PlantedFault(const PlantedFault&) = delete;
  PlantedFault& operator=(const PlantedFault&) = delete;
};

class SynthesisProcesses : public ::testing::Test {
 protected:
  void TearDown() override { TtsLogout(); }
};

TEST_F(SynthesisProcesses, LoginStartsTheProcessesAskedForAndLogoutEndsThem) {
  // Blanks around the key and the value count for nothing, as in a session's parameters.
  for (const std::string params : {"processes=3", " processes = 3 "}) {
    SCOPED_TRACE(params);
    const std::set<pid_t> before = childProcesses();
    login(params);
    EXPECT_EQ(childProcesses().size(), before.size() + 3);
    EXPECT_EQ(TtsLogout(), TTS_OK);
    EXPECT_EQ(childProcesses(), before);
  }
}

// The nice value of a process (field 19 of its stat line).
int niceness(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 19 && fields >> field; ++i) {
    if (i == 19) return std::stoi(field);
  }
  return 0;
}

// A low-priority session renders in one more process, at a lower priority,
// and gives what a fresh process gives.
TEST_F(SynthesisProcesses, ALowPrioritySessionRendersInAProcessOfItsOwnAtALowerPriority) {
  login("processes=1");
  const Synthesis reference = synthesise(kParams, kSentence);
  const std::set<pid_t> before = childProcesses();
  const Synthesis low = synthesise(kParams + ",priority=low", kSentence);
  EXPECT_EQ(low.samples, reference.samples);
  const std::set<pid_t> after = childProcesses();
  ASSERT_EQ(after.size(), before.size() + 1);
  for (const pid_t pid : after) EXPECT_EQ(niceness(pid) > 0, before.count(pid) == 0) << pid;
}

// Processes that die at their login fail it, and none is left behind, not
// even unreaped.
TEST_F(SynthesisProcesses, ProcessesThatDieAtLoginFailItAndLeaveNothing) {
  const std::set<pid_t> before = childProcesses();
  {
    const PlantedFault fault("crash:no_login");
    EXPECT_EQ(TtsLogin("", "", "appid=b83f2e9d,processes=2,no_login=1"), TTS_ERROR_ENGINE);
  }
  EXPECT_EQ(childProcesses(), before);
  int error = 0;
  EXPECT_EQ(TtsSessionBegin(kParams.c_str(), &error), nullptr);
  EXPECT_EQ(error, TTS_ERROR_NOT_LOGGED_IN);
}

TEST_F(SynthesisProcesses, TwoSessionsRenderAtOnceAndAsAlone) {
  // Each process carries state from one synthesis to the next, so the
  // references come from fresh processes too.
  login("processes=2");
  const Synthesis aloneFirst = synthesise(pinned(0), kSentence);
  const Synthesis aloneSecond = synthesise(pinned(1), kOtherSentence);
  ASSERT_TRUE(aloneFirst.done && aloneSecond.done);
  ASSERT_FALSE(aloneFirst.samples.empty());
  TtsLogout();

  login("processes=2");
  std::future<Synthesis> first = std::async(std::launch::async, [] { return synthesise(pinned(0), kSentence); });
  std::future<Synthesis> second = std::async(std::launch::async, [] { return synthesise(pinned(1), kOtherSentence); });
  EXPECT_EQ(first.get().samples, aloneFirst.samples);
  EXPECT_EQ(second.get().samples, aloneSecond.samples);
}

TEST_F(SynthesisProcesses, AHungSessionHoldsUpNoOtherAndAbortEndsIt) {
  const PlantedFault fault("hang:停住");
  login("processes=2");
  int beginError = 0;
  const std::string hung = TtsSessionBegin(pinned(0).c_str(), &beginError);
  const std::string text = "这一句停住了。";
  std::future<int> put = std::async(std::launch::async, [&] {
    return TtsTextPut(hung.c_str(), text.data(), static_cast<unsigned int>(text.size()), "");
  });
  ASSERT_TRUE(awaitStoppedChild());

  // With one eSpeak for the whole program this would wait for ever.
  const Synthesis other = synthesise(pinned(1), kSentence);
  EXPECT_TRUE(other.done);
  EXPECT_GT(seconds(other.samples), 1.0);
  ASSERT_EQ(put.wait_for(0s), std::future_status::timeout);

  EXPECT_EQ(TtsSessionAbort(hung.c_str()), TTS_OK);
  ASSERT_EQ(put.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(put.get(), TTS_ERROR_ABORTED);
  TtsSessionEnd(hung.c_str(), kEndHint);

  // The aborted session's process was replaced: its place renders again.
  EXPECT_TRUE(synthesise(pinned(0), kSentence).done);
}

// The processor time a process has used, in clock ticks; -1 when it is gone.
long processorTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const auto close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  long user = 0;
  long system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) user = std::stol(field);
    if (i == 15) system = std::stol(field);
  }
  return user + system;
}

std::string longText() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += kOtherSentence;
  return text;
}

// Starts a long text on the only process there is, and aborts it once it is
// well under way, so its process is killed and replaced.
void abortWhileRendering(const std::string& params) {
  const std::set<pid_t> processes = childProcesses();
  ASSERT_EQ(processes.size(), 1U);
  const std::string id = TtsSessionBegin(params.c_str(), nullptr);
  const std::string text = longText();
  std::future<int> put = std::async(std::launch::async, [&] {
    return TtsTextPut(id.c_str(), text.data(), static_cast<unsigned int>(text.size()), "");
  });
  const long before = processorTicks(*processes.begin());
  while (put.wait_for(0s) != std::future_status::ready && processorTicks(*processes.begin()) < before + 5) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(TtsSessionAbort(id.c_str()), TTS_OK);
  EXPECT_EQ(put.get(), TTS_ERROR_ABORTED);
  TtsSessionEnd(id.c_str(), kEndHint);
}

// The user dictionary is read once, at the login: a process that starts
// later (here one replacing an aborted one) reads the words the others
// read, not what the file says by then. Both renderings are the first of a
// fresh process, so they start from the same state.
TEST_F(SynthesisProcesses, EveryProcessReadsTheDictionaryOfTheLogin) {
  const vemora::testing::TempDir dir;
  const auto path = dir.path() / "dictionary.txt";
  std::ofstream(path) << "行长\txing2 zhang3\n";
  login("processes=1,dictionary=" + path.string());
  const std::string text = "银行行长来了。";
  const Synthesis before = synthesise(kParams, text);
  ASSERT_TRUE(before.done);

  std::ofstream(path) << "行长\thang2 zhang3\n";
  const std::set<pid_t> processes = childProcesses();
  abortWhileRendering(kParams);
  const Synthesis after = synthesise(kParams, text);
  ASSERT_TRUE(after.done);
  EXPECT_NE(childProcesses(), processes) << "the process was not replaced";
  EXPECT_EQ(after.samples, before.samples);
}

// An abort ends the synthesis in progress: the text is refused, and the
// process rendering it goes instead of rendering the rest.
TEST_F(SynthesisProcesses, AbortEndsTheSynthesisInProgress) {
  login("processes=1");
  const std::set<pid_t> processes = childProcesses();
  ASSERT_EQ(processes.size(), 1U);
  const pid_t renderer = *processes.begin();
  const std::string slow = session_params("xiaofeng", "0");
  std::string longText;
  for (int i = 0; i < 400; ++i) longText += kSentence;
  const std::string id = TtsSessionBegin(slow.c_str(), nullptr);
  const long before = processorTicks(renderer);
  std::future<int> put = std::async(std::launch::async, [&] {
    return TtsTextPut(id.c_str(), longText.data(), static_cast<unsigned int>(longText.size()), "");
  });
  // Well into the synthesis (400 sentences take several seconds of processor time).
  while (put.wait_for(0s) != std::future_status::ready && processorTicks(renderer) < before + 10) {
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(put.wait_for(0s), std::future_status::timeout) << "the long text was rendered before the abort";
  ASSERT_EQ(TtsSessionAbort(id.c_str()), TTS_OK);
  ASSERT_EQ(put.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(put.get(), TTS_ERROR_ABORTED);
  EXPECT_EQ(childProcesses().count(renderer), 0U) << "the process goes on rendering the rest";
  unsigned int length = 9;
  int status = 0;
  int error = 0;
  EXPECT_EQ(TtsAudioGet(id.c_str(), &length, &status, &error), nullptr);
  EXPECT_EQ(error, TTS_ERROR_ABORTED);
  TtsSessionEnd(id.c_str(), kEndHint);
}

// A process that dies or stops while it waits for its session: the session
// is tried again on a fresh process and gives what a fresh process gives.
struct Interruption {
  const char* name;
  int signal;
};

class Interrupted : public SynthesisProcesses, public ::testing::WithParamInterface<Interruption> {};

TEST_P(Interrupted, TheRetryBringsTheRightAudio) {
  // A stopped process is given up after the deadline, 2 s here.
  const std::string settings = "processes=1,synthesis_deadline_ms=2000";
  login(settings);
  const Synthesis reference = synthesise(kParams, kSentence);
  ASSERT_TRUE(reference.done);
  TtsLogout();

  login(settings);
  const std::set<pid_t> processes = childProcesses();
  ASSERT_EQ(processes.size(), 1U);
  ASSERT_EQ(::kill(*processes.begin(), GetParam().signal), 0);
  const Synthesis retried = synthesise(kParams, kSentence);
  EXPECT_EQ(retried.text_put, TTS_OK);
  EXPECT_EQ(retried.samples, reference.samples);
  EXPECT_EQ(childProcesses().count(*processes.begin()), 0U) << "the broken process is still there";
}

INSTANTIATE_TEST_SUITE_P(Processes, Interrupted,
                         ::testing::Values(Interruption{"Killed", SIGKILL}, Interruption{"Stopped", SIGSTOP}),
                         [](const ::testing::TestParamInfo<Interruption>& each) { return std::string(each.param.name); });

// A text that brings down every process it reaches fails its own session
// with TTS_ERROR_SYNTHESIS_PROCESS; the session beside it and the next one
// in the same place are served.
class FailingTwice : public SynthesisProcesses, public ::testing::WithParamInterface<const char*> {};

TEST_P(FailingTwice, FailsOnlyItsOwnSession) {
  const PlantedFault fault(std::string(GetParam()) + ":坏句子");
  login("processes=2,synthesis_deadline_ms=1000");
  std::future<Synthesis> failing =
      std::async(std::launch::async, [] { return synthesise(pinned(0), "这是一个坏句子。"); });
  const Synthesis beside = synthesise(pinned(1), kSentence);
  const Synthesis failed = failing.get();
  EXPECT_EQ(failed.text_put, TTS_ERROR_SYNTHESIS_PROCESS);
  EXPECT_TRUE(failed.samples.empty());
  EXPECT_TRUE(beside.done);
  EXPECT_GT(seconds(beside.samples), 1.0);
  const Synthesis next = synthesise(pinned(0), kSentence);
  EXPECT_TRUE(next.done);
  EXPECT_GT(seconds(next.samples), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Processes, FailingTwice, ::testing::Values("crash", "hang"),
                         [](const ::testing::TestParamInfo<const char*>& each) { return std::string(each.param); });

// A process that stops making audio is taken for hung after a short
// silence (2.5 s here, 2 s by default), not at the end of the
// whole deadline (ten minutes here), while a text whose synthesis takes
// longer than that silence is never cut: it keeps saying that it is at
// work.
TEST_F(SynthesisProcesses, AStuckProcessIsGivenUpBySilenceAndALongTextIsNotCut) {
  const PlantedFault fault("hang:停住");
  login("processes=1,synthesis_deadline_ms=600000,synthesis_silence_ms=2500");
  std::future<Synthesis> stuck = std::async(std::launch::async, [] { return synthesise(kParams, "停住。"); });
  const bool gaveUp = stuck.wait_for(120s) == std::future_status::ready;
  if (!gaveUp) TtsLogout();  // ends the wait, so the test ends
  ASSERT_TRUE(gaveUp) << "a stuck process held its text for minutes";
  EXPECT_EQ(stuck.get().text_put, TTS_ERROR_SYNTHESIS_PROCESS);

  // At the slowest speed this takes eSpeak over three seconds of processor
  // time, more than the silence allowed. English goes to eSpeak as it
  // stands, so the signs of life start at once, also in a sanitizer build
  // where the Chinese reading front end takes a while before eSpeak starts.
  std::string slowText;
  for (int i = 0; i < 100; ++i) slowText += "Good morning, everyone, the weather is fine today. ";
  const Synthesis slow = synthesise(session_params("john", "0"), slowText);
  EXPECT_EQ(slow.text_put, TTS_OK);
  EXPECT_GT(seconds(slow.samples), 100 * 3.0);
}

// After an abort the next request takes a process that has logged in, not
// the replacement that is still starting. Here the replacement never logs
// in (its login stops), so a request sent to it would wait for minutes.
TEST_F(SynthesisProcesses, AfterAnAbortTheNextRequestTakesAProcessThatIsReady) {
  login("processes=2,synthesis_deadline_ms=600000,tag=first");
  std::future<Synthesis> one = std::async(std::launch::async, [] { return synthesise(pinned(0), kSentence); });
  std::future<Synthesis> two = std::async(std::launch::async, [] { return synthesise(pinned(1), kSentence); });
  ASSERT_TRUE(one.get().done && two.get().done);

  const PlantedFault fault("hang:tag=first");  // only processes started from here on read it
  const std::string id = TtsSessionBegin(pinned(0).c_str(), nullptr);
  const std::string text = longText();
  std::future<int> put = std::async(std::launch::async, [&] {
    return TtsTextPut(id.c_str(), text.data(), static_cast<unsigned int>(text.size()), "");
  });
  // Aborted once well under way (one of the two processes has used 50 ms
  // more), so its process is killed and replaced.
  std::map<pid_t, long> before;
  for (const pid_t pid : childProcesses()) before[pid] = processorTicks(pid);
  const auto underWay = [&] {
    for (const auto& [pid, ticks] : before) {
      if (processorTicks(pid) >= ticks + 5) return true;
    }
    return false;
  };
  while (put.wait_for(0s) != std::future_status::ready && !underWay()) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(TtsSessionAbort(id.c_str()), TTS_OK);
  EXPECT_EQ(put.get(), TTS_ERROR_ABORTED);
  TtsSessionEnd(id.c_str(), kEndHint);

  for (int i = 0; i < 3; ++i) {
    std::future<Synthesis> next = std::async(std::launch::async, [] { return synthesise(kParams, kSentence); });
    const bool served = next.wait_for(60s) == std::future_status::ready;
    if (!served) TtsLogout();
    ASSERT_TRUE(served) << "request " << i << " waits for the replacement's login";
    EXPECT_TRUE(next.get().done);
  }
}

// A copy of the program in a folder of its own writes the helper beside the
// library in its module folder, and speaks.
TEST(SynthesisHelper, IsFoundFromACopiedProgramFolder) {
  const vemora::testing::TempDir folder;
  std::filesystem::create_directory(folder / "program");
  std::filesystem::create_directory(folder / "runtime");
  std::filesystem::permissions(folder / "runtime", std::filesystem::perms::owner_all);
  const auto copy = folder / "program" / "vemora-say";
  std::filesystem::copy_file(VEMORA_SAY, copy);
  const auto output = folder / "out.wav";
  const vemora::testing::ChildResult result =
      vemora::testing::ChildProcess(copy.string(), {"-o", output.string(), "你好。"},
                                    {{"XDG_RUNTIME_DIR", (folder / "runtime").string()}})
          .finish();
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_GT(std::filesystem::file_size(output), 44U + kRate / 4);
  bool helperWritten = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder / "runtime")) {
    helperWritten = helperWritten || entry.path().filename() == "vemora-synth";
  }
  EXPECT_TRUE(helperWritten);
}

}  // namespace
