// The window program run as a child process with a local prompt endpoint:
// it greets, and a stop signal closes it as the user would: the cache
// directory goes, the farewell is asked for, and the process exits with 0.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/app_directories.h"
#include "speech/wav.h"
#include "support/child_process.h"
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

// The prompt endpoint: answers every prompt with a short tone and lets the
// test wait for the n-th request.
class PromptEndpoint {
 public:
  PromptEndpoint() {
    server_.Get("/text2audio", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        texts_.push_back(request.get_param_value("text"));
      }
      arrived_.notify_all();
      response.set_content(toneWav(), "audio/wav");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PromptEndpoint() {
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  // The texts asked for, once there are `count` of them (or after `bound`).
  std::vector<std::string> waitFor(size_t count, std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    arrived_.wait_for(lock, bound, [&] { return texts_.size() >= count; });
    return texts_;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<std::string> texts_;
};

TEST(Closing, AStopSignalClosesTheWindowWithTheFarewellAndExitsWithZero) {
  PromptEndpoint endpoint;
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
