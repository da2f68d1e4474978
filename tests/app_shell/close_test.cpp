// The window program run as a child process with a local prompt endpoint:
// it greets, and a stop signal closes it as the user would: the cache
// directory goes, the farewell is asked for, and the process exits with 0.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/app_directories.h"
#include "speech/wav.h"
#include "support/child_process.h"
#include "support/prompt_endpoint.h"
#include "support/temp_dir.h"

namespace vemora::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string toneWav() {
  std::vector<std::byte> pcm;
  for (int i = 0; i < 3200; ++i) {
    const auto sample = static_cast<int16_t>(6000 * std::sin(2 * 3.14159265 * 440 * i / 16000.0));
    pcm.push_back(static_cast<std::byte>(sample & 0xFF));
    pcm.push_back(static_cast<std::byte>((sample >> 8) & 0xFF));
  }
  const std::vector<std::byte> wav = ToWav(pcm);
  return {reinterpret_cast<const char*>(wav.data()), wav.size()};
}

TEST(Closing, AStopSignalClosesTheWindowWithTheFarewellAndExitsWithZero) {
  // A short tone for every prompt.
  testing::PromptEndpoint endpoint(toneWav(), "audio/wav");
  testing::TempDir runtime;  // private, for the module folder
  testing::ChildProcess window(VEMORA_PROGRAM, {},
                               {{"QT_QPA_PLATFORM", "offscreen"},
                                {"SDL_AUDIODRIVER", "dummy"},
                                {"XDG_RUNTIME_DIR", runtime.path().string()},
                                {"VEMORA_PROMPT_URL", endpoint.url()},
                                {"ASAN_OPTIONS", "detect_leaks=0"}});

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

}  // namespace
}  // namespace vemora::app
