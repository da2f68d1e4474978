// The window program run as a child process with a local prompt endpoint:
// it greets, and a stop signal closes it as the user would: the cache
// directory goes, the farewell is asked for, and the process exits with 0.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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

}  // namespace
}  // namespace vemora::app
