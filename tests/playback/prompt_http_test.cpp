// The prompt routine with the real audio module against a local HTTP server:
// the exact request the server receives, and every way an endpoint can fail
// to give a prompt, each skipped without holding the thread past its bound.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/loopback_server.h"
#include "modules/module_images.h"
#include "platform/module_files.h"
#include "playback/audio_player.h"
#include "playback/prompt.h"
#include "speech/wav.h"
#include "support/temp_dir.h"
#include "support/tone_wav.h"

namespace vemora {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The real audio module, written into a module folder of this test's.
class RealAudioModule : public ::testing::Environment {
 public:
  void SetUp() override {
    base = std::make_unique<testing::TempDir>();
    platform::setModuleFolderBase(base->path());
  }
  void TearDown() override {
    base.reset();
    platform::setModuleFolderBase({});
  }
  std::unique_ptr<testing::TempDir> base;
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new RealAudioModule);

enum class Answer { audio, never, forever, html };

// An endpoint on a free port of 127.0.0.1 that answers as told and records
// every request target as it arrived.
class Endpoint {
 public:
  explicit Endpoint(Answer answer) : answer_(answer) {
    server_.Get("/text2audio", [this](const httplib::Request& request, httplib::Response& response) {
      {
        std::lock_guard lock(mutex_);
        targets_.push_back(request.target);
      }
      switch (answer_) {
        case Answer::audio:
          // A quarter second of tone.
          response.set_content(testing::toneWav(4000, 8000), "audio/wav");
          break;
        case Answer::html:
          response.set_content("<html><body>not here</body></html>", "text/html");
          break;
        case Answer::never: {
          std::unique_lock lock(mutex_);
          released_.wait(lock, [this] { return release_; });
          break;
        }
        case Answer::forever:
          response.set_chunked_content_provider("audio/wav", [this](size_t, httplib::DataSink& sink) {
            const std::string piece(1024, '\0');
            std::unique_lock lock(mutex_);
            if (released_.wait_for(lock, 10ms, [this] { return release_; })) return false;
            lock.unlock();
            return sink.write(piece.data(), piece.size());
          });
          break;
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~Endpoint() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> targets() {
    std::lock_guard lock(mutex_);
    return targets_;
  }

 private:
  Answer answer_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::vector<std::string> targets_;
};

class PromptHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { player.Init(); }  // start-up's Init; the prompt's own then fails
  AudioPlayer player;
};

TEST_F(PromptHttpTest, TheEndpointReceivesTheExactRequestOfBothPrompts) {
  Endpoint endpoint(Answer::audio);
  EXPECT_EQ(SpeakPrompt(player, kGreeting, endpoint.url()), PromptOutcome::played);
  EXPECT_EQ(SpeakPrompt(player, kFarewell, endpoint.url()), PromptOutcome::played);
  const std::vector<std::string> expected = {
      "/text2audio?lan=zh&pid=101&ie=UTF-8&text="
      "%E6%AC%A2%E8%BF%8E%E4%BD%BF%E7%94%A8%E6%96%87%E5%AD%97%E8%BD%AC%E8%AF%AD%E9%9F%B3%E8%BD%AF%E4%BB%B6%E3%80%82"
      "&spd=6",
      "/text2audio?lan=zh&pid=101&ie=UTF-8&text="
      "%E6%9C%9F%E5%BE%85%E4%BD%A0%E7%9A%84%E5%86%8D%E6%AC%A1%E4%BD%BF%E7%94%A8%E3%80%82&spd=6",
  };
  EXPECT_EQ(endpoint.targets(), expected);
}

TEST_F(PromptHttpTest, NothingListeningIsSkippedAtOnce) {
  // Bounds far longer than the check below: only an immediate skip passes.
  const PromptLimits patient{.connect = 30000ms, .fetch = 60000ms};
  const auto start = Clock::now();
  EXPECT_EQ(SpeakPrompt(player, kGreeting, "http://127.0.0.1:" + std::to_string(testing::refusedPort()), patient),
            PromptOutcome::notOpened);
  EXPECT_LT(Clock::now() - start, 5s);
}

TEST_F(PromptHttpTest, AnEndpointThatNeverAnswersOrStreamsForeverIsGivenUpWithinTheBound) {
  // The audio module's own bound is 30 s; the prompt's, set here, is 1 s.
  const PromptLimits limits{.connect = 1000ms, .fetch = 1000ms};
  for (const Answer answer : {Answer::never, Answer::forever}) {
    SCOPED_TRACE(answer == Answer::never ? "never answers" : "streams forever");
    Endpoint endpoint(answer);
    const auto start = Clock::now();
    EXPECT_EQ(SpeakPrompt(player, kGreeting, endpoint.url(), limits), PromptOutcome::notOpened);
    EXPECT_LT(Clock::now() - start, 15s);
    EXPECT_EQ(endpoint.targets().size(), 1u);
  }
}

TEST_F(PromptHttpTest, AnAnswerThatIsNotAudioIsSkipped) {
  Endpoint endpoint(Answer::html);
  EXPECT_EQ(SpeakPrompt(player, kGreeting, endpoint.url()), PromptOutcome::notOpened);
  EXPECT_EQ(endpoint.targets().size(), 1u);
}

}  // namespace
}  // namespace vemora
