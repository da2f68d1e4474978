// The prompt routine with the real audio module against a local HTTP server:
// the exact request the server receives, and every way an endpoint can fail
// to give a prompt, each skipped without holding the thread past its bound.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "audio/loopback_server.h"
#include "modules/module_images.h"
#include "platform/module_files.h"
#include "playback/audio_player.h"
#include "playback/prompt.h"
#include "speech/wav.h"
#include "support/prompt_endpoint.h"
#include "support/prompt_targets.h"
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

using testing::PromptEndpoint;
using Answer = PromptEndpoint::Answer;

class PromptHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { player.Init(); }  // start-up's Init; the prompt's own then fails
  AudioPlayer player;
};

TEST_F(PromptHttpTest, TheEndpointReceivesTheExactRequestOfBothPrompts) {
  PromptEndpoint endpoint(testing::toneWav(4000, 8000), "audio/wav");  // a quarter second of tone
  EXPECT_EQ(SpeakPrompt(player, kGreeting, endpoint.url()), PromptOutcome::played);
  EXPECT_EQ(SpeakPrompt(player, kFarewell, endpoint.url()), PromptOutcome::played);
  const std::vector<std::string> expected = {testing::kGreetingTarget, testing::kFarewellTarget};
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
  for (const Answer answer : {Answer::never, Answer::endless}) {
    SCOPED_TRACE(answer == Answer::never ? "never answers" : "streams forever");
    PromptEndpoint endpoint(answer);
    const auto start = Clock::now();
    EXPECT_EQ(SpeakPrompt(player, kGreeting, endpoint.url(), limits), PromptOutcome::notOpened);
    EXPECT_LT(Clock::now() - start, 15s);
    EXPECT_EQ(endpoint.targets().size(), 1u);
  }
}

TEST_F(PromptHttpTest, AnAnswerThatIsNotAudioIsSkipped) {
  PromptEndpoint endpoint("<html><body>not here</body></html>", "text/html");
  EXPECT_EQ(SpeakPrompt(player, kGreeting, endpoint.url()), PromptOutcome::notOpened);
  EXPECT_EQ(endpoint.targets().size(), 1u);
}

}  // namespace
}  // namespace vemora
