// The prompt routine against the recording stand-in of the audio module:
// Init before every prompt, the exact request, the bounded fetch and the
// bounded wait for the sound.

#include <gtest/gtest.h>

#include <string>

#include "fake_module_folder.h"
#include "playback/audio_player.h"
#include "playback/prompt.h"
#include "support/prompt_targets.h"

namespace vemora {
namespace {

using testing::FakeModulesEnvironment;
using namespace std::chrono_literals;

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new FakeModulesEnvironment);

const std::string kGreetingUrl = "http://127.0.0.1:8719" + testing::kGreetingTarget;
const std::string kFarewellUrl = "http://127.0.0.1:8719" + testing::kFarewellTarget;

class PromptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeModulesEnvironment::fakes->audioReset();
    // Start-up has opened audio output already.
    player.Init();
    FakeModulesEnvironment::fakes->audioReset();
  }
  static std::string audioLog() { return FakeModulesEnvironment::fakes->audioLog(); }

  AudioPlayer player;
  PromptLimits quick{.connect = 3000ms, .fetch = 10000ms, .sound = 60000ms, .poll = 1ms};
};

std::string promptCalls(const std::string& url, int stream, int activePolls) {
  std::string log =
      "Audio_Init device=-1 freq=44100 flags=0 window=(null) clsid=(null)\n"
      "Audio_SetConfig option=1 value=3000\n"
      "Audio_SetConfig option=2 value=10000\n"
      "Audio_StreamCreateURL url=" +
      url +
      " offset=0 flags=0 proc=(null) user=(null)\n"
      "Audio_SetConfig option=1 value=0\n"
      "Audio_SetConfig option=2 value=0\n"
      "Audio_ChannelPlay stream=" +
      std::to_string(stream) + " restart=1\n";
  for (int i = 0; i <= activePolls; ++i) log += "Audio_ChannelIsActive stream=" + std::to_string(stream) + "\n";
  return log + "Audio_StreamFree stream=" + std::to_string(stream) + "\n";
}

TEST_F(PromptTest, BothPromptsInitFirstThenRequestPlayAndFreeTheirStream) {
  FakeModulesEnvironment::fakes->setActivePolls(2);
  EXPECT_EQ(SpeakPrompt(player, kGreeting, "http://127.0.0.1:8719", quick), PromptOutcome::played);
  const std::string afterGreeting = audioLog();
  EXPECT_EQ(SpeakPrompt(player, kFarewell, "http://127.0.0.1:8719", quick), PromptOutcome::played);
  const std::string all = audioLog();

  // The stand-in numbers streams from 1 for the whole process; read it back.
  const auto streamOf = [](const std::string& log) {
    const auto at = log.find("Audio_ChannelPlay stream=");
    return at == std::string::npos ? -1 : std::stoi(log.substr(at + 25));
  };
  const int first = streamOf(afterGreeting);
  EXPECT_EQ(afterGreeting, promptCalls(kGreetingUrl, first, 2));
  EXPECT_EQ(all.substr(afterGreeting.size()), promptCalls(kFarewellUrl, first + 1, 2));
}

TEST_F(PromptTest, TheBaseUrlIsASettingWithTheLocalServerAsDefault) {
  ::unsetenv("VEMORA_PROMPT_URL");
  EXPECT_EQ(PromptBaseUrl(), "http://127.0.0.1:8719");
  ::setenv("VEMORA_PROMPT_URL", "http://speech.example:9000/", 1);
  EXPECT_EQ(PromptBaseUrl(), "http://speech.example:9000");
  EXPECT_EQ(PromptRequestUrl(PromptBaseUrl(), "a b&c=d/é"),
            "http://speech.example:9000/text2audio?lan=zh&pid=101&ie=UTF-8&text=a%20b%26c%3Dd%2F%C3%A9&spd=6");
  ::unsetenv("VEMORA_PROMPT_URL");
}

TEST_F(PromptTest, AStreamThatKeepsSoundingIsFreedAfterTheSoundBound) {
  FakeModulesEnvironment::fakes->setActivePolls(1 << 30);
  const PromptLimits limits{.sound = 50ms, .poll = 1ms};
  EXPECT_EQ(SpeakPrompt(player, kGreeting, "http://127.0.0.1:8719", limits), PromptOutcome::cutShort);
  const std::string log = audioLog();
  EXPECT_NE(log.find("Audio_StreamFree stream="), std::string::npos) << log;
  EXPECT_EQ(log.rfind("Audio_StreamFree"), log.rfind('\n', log.size() - 2) + 1) << "freed last";
}

}  // namespace
}  // namespace vemora
