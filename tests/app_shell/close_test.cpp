// The window program run as a child process with a local prompt endpoint:
// it greets, and a stop signal closes it as the user would: the cache
// directory goes, the farewell is asked for, and the process exits with 0;
// a second stop signal during the farewell ends it at once.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "platform/app_directories.h"
#include "support/child_process.h"
#include "support/prompt_endpoint.h"
#include "support/temp_dir.h"
#include "support/tone_wav.h"

namespace vemora::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(Closing, AStopSignalClosesTheWindowWithTheFarewellAndExitsWithZero) {
  // A short tone for every prompt.
  testing::PromptEndpoint endpoint(testing::toneWav(3200, 6000), "audio/wav");
  testing::TempDir runtime;  // private, for the module folder
  testing::ChildProcess window(VEMORA_PROGRAM, {},
                               {{"QT_QPA_PLATFORM", "offscreen"},
                                {"SDL_AUDIODRIVER", "dummy"},
                                {"XDG_RUNTIME_DIR", runtime.path().string()},
                                {"VEMORA_PROMPT_URL", endpoint.url()}});

  const std::vector<std::string> opened = endpoint.waitFor(1, 120s);
  ASSERT_EQ(opened, std::vector<std::string>{"欢迎使用文字转语音软件。"}) << window.errorText();

  // A sentence file of this process, as a run leaves them.
  const fs::path cache = platform::computeAppDirectories(fs::path(VEMORA_PROGRAM).parent_path()).cache.parent_path() /
                         std::to_string(window.pid());
  fs::create_directories(cache);
  std::ofstream(cache / "1") << "RIFF";

  window.signal(SIGTERM);
  const std::vector<std::string> all = endpoint.waitFor(2, 120s);
  EXPECT_EQ(all, (std::vector<std::string>{"欢迎使用文字转语音软件。", "期待你的再次使用。"}));
  EXPECT_EQ(window.wait(120s), 0) << window.errorText();
  EXPECT_FALSE(fs::exists(cache));
}

// A user who will not wait for the farewell presses Ctrl-C again: the
// program ends at once, by that signal, and its cache directory goes.
struct SignalPair {
  const char* name;
  int first;
  int second;
};
void PrintTo(const SignalPair& c, std::ostream* os) { *os << c.name; }

class SecondSignal : public ::testing::TestWithParam<SignalPair> {};

TEST_P(SecondSignal, DuringTheFarewellEndsTheProgramAtOnce) {
  const SignalPair& c = GetParam();
  // A short greeting, and a farewell that would hold the window for a minute
  // (its bound), far past the wait below.
  testing::PromptEndpoint endpoint(testing::toneWav(3200, 6000), testing::toneWav(16000 * 60, 6000), "audio/wav");
  testing::TempDir runtime;
  testing::ChildProcess window(VEMORA_PROGRAM, {},
                               {{"QT_QPA_PLATFORM", "offscreen"},
                                {"SDL_AUDIODRIVER", "dummy"},
                                {"XDG_RUNTIME_DIR", runtime.path().string()},
                                {"VEMORA_PROMPT_URL", endpoint.url()},
                                {"ASAN_OPTIONS", "detect_leaks=0"}});
  ASSERT_EQ(endpoint.waitFor(1, 120s).size(), 1u) << window.errorText();

  window.signal(c.first);
  ASSERT_EQ(endpoint.waitFor(2, 120s).size(), 2u) << window.errorText();
  // The close request removed the cache directory before the farewell; a
  // sentence file written since then is this one.
  const fs::path cache = platform::computeAppDirectories(fs::path(VEMORA_PROGRAM).parent_path()).cache.parent_path() /
                         std::to_string(window.pid());
  fs::create_directories(cache);
  std::ofstream(cache / "1") << "RIFF";

  window.signal(c.second);
  EXPECT_EQ(window.wait(30s), -c.second) << window.errorText();
  EXPECT_FALSE(fs::exists(cache));
}

INSTANTIATE_TEST_SUITE_P(Closing, SecondSignal,
                         ::testing::Values(SignalPair{"InterruptThenTerminate", SIGINT, SIGTERM},
                                           SignalPair{"TerminateThenInterrupt", SIGTERM, SIGINT}),
                         [](const ::testing::TestParamInfo<SignalPair>& pair) { return std::string(pair.param.name); });

}  // namespace
}  // namespace vemora::app
