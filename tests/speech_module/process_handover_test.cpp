// How the synthesis processes are handed from one request to the next,
// driven from inside the library: requests whose abort flag is set without
// the wake-up that TtsSessionAbort adds, so a hand-over and an abort meet
// exactly as they may between threads.
#include <stdlib.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "failure.h"
#include "support/session_text.h"
#include "synthesis_processes.h"
#include "unique_fd.h"
#include "vemora_speech.h"

namespace {

using namespace std::chrono_literals;
using vemora::speech::RenderRequest;
using vemora::speech::SpeechFailure;
using vemora::speech::SynthesisProcesses;
using vemora::speech::UniqueFd;

const std::string kParams = vemora::testing::sessionText({.voice = "xiaoyan"});

vemora::speech::ProcessSettings settingsFor(const std::string& loginParams) {
  vemora::speech::ProcessSettings settings = vemora::speech::processSettingsFor(loginParams);
  // This program holds the library's code itself; its processes load the
  // library that was built beside them.
  settings.helper = std::filesystem::path(VEMORA_MODULE_DIR) / "vemora-synth";
  settings.library = std::filesystem::path(VEMORA_MODULE_DIR) / "libvemora-speech.so";
  return settings;
}

// What a render came to: TTS_OK with audio, or the code it failed with.
int outcomeOf(SynthesisProcesses& processes, const RenderRequest& request) {
  try {
    return processes.render(request).empty() ? TTS_ERROR_NO_TEXT : TTS_OK;
  } catch (const SpeechFailure& failure) {
    return failure.code;
  }
}

// Whether a child of this program is stopped: the hung process, once it
// has taken its text.
bool aChildIsStopped() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    for (pid_t pid = 0; list >> pid;) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T') return true;
    }
  }
  return false;
}

bool awaitStoppedChild() {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (!aChildIsStopped()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// Waits, with a generous bound, until `count` requests wait for a process.
bool awaitWaiting(const SynthesisProcesses& processes, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + 60s;
  while (processes.waiting() != count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

class PlantedFault {
 public:
  explicit PlantedFault(const char* fault) { ::setenv("VEMORA_SYNTHESIS_FAULTS", fault, 1); }
  ~PlantedFault() { ::unsetenv("VEMORA_SYNTHESIS_FAULTS"); }
  PlantedFault(const PlantedFault&) = delete;
  PlantedFault& operator=(const PlantedFault&) = delete;
};

// One process. A hung render holds it; behind it wait a request pinned to
// it and a request for any process. The pinned one is aborted, and then the
// process is freed (the hung render aborted): the pinned request is handed
// the process, leaves, and must hand it on, or the other request would
// sleep beside a free process.
TEST(ProcessHandOver, AnAbortedPinnedWaiterHandsTheProcessOn) {
  const PlantedFault fault("hang:停住");
  SynthesisProcesses processes(settingsFor("processes=1"));

  std::atomic<bool> hungAborted{false};
  const UniqueFd hungAbort(::eventfd(0, EFD_CLOEXEC));
  const std::string hungText = "这一句停住了。";
  std::future<int> hung = std::async(std::launch::async, [&] {
    return outcomeOf(processes,
                     {.params = kParams, .text = hungText, .aborted = &hungAborted, .abortFd = hungAbort.get()});
  });
  // The hung render holds the process before the others come.
  ASSERT_TRUE(awaitStoppedChild());

  std::atomic<bool> pinnedAborted{false};
  std::future<int> pinned = std::async(std::launch::async, [&] {
    return outcomeOf(processes, {.params = kParams, .text = "你好。", .process = 0, .aborted = &pinnedAborted});
  });
  ASSERT_TRUE(awaitWaiting(processes, 1));
  std::future<int> other = std::async(
      std::launch::async, [&] { return outcomeOf(processes, {.params = kParams, .text = "今天天气很好。"}); });
  ASSERT_TRUE(awaitWaiting(processes, 2));

  pinnedAborted = true;  // no wake-up: it learns when the process comes to it
  hungAborted = true;
  const std::uint64_t one = 1;
  ASSERT_EQ(::write(hungAbort.get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));

  ASSERT_EQ(hung.wait_for(60s), std::future_status::ready);
  EXPECT_EQ(hung.get(), TTS_ERROR_ABORTED);
  const bool otherServed = other.wait_for(60s) == std::future_status::ready;
  if (!otherServed) processes.close();  // lets it go, so the test ends
  EXPECT_TRUE(otherServed) << "the request for any process sleeps beside a free one";
  EXPECT_EQ(other.get(), TTS_OK);
  EXPECT_EQ(pinned.get(), TTS_ERROR_ABORTED);
}

}  // namespace
