// Only speaking aloud opens the audio output: writing a file, listing the
// sentences and listing the voices never initialise it (checked through the
// recording stand-in of the audio library), so they work without a sound
// device and pay nothing for one.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "fake_runtime.h"
#include "say_process.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {

struct AudioUseCase {
  const char* name;
  std::vector<std::string> arguments;  // "OUT" stands for a file in the test's folder
  bool opensAudio;
  friend void PrintTo(const AudioUseCase& c, std::ostream* os) { *os << c.name; }
};

class SayAudioOutputTest : public ::testing::TestWithParam<AudioUseCase> {};

TEST_P(SayAudioOutputTest, OnlySpeakingAloudInitialisesAudio) {
  const AudioUseCase& c = GetParam();
  const FakeRuntime runtime;
  TempDir dir;
  std::vector<std::string> arguments;
  for (const std::string& argument : c.arguments) {
    arguments.push_back(argument == "OUT" ? (dir / "out.wav").string() : argument);
  }
  const SayResult result = RunSay(arguments, {}, runtime.Environment("audio=320"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(runtime.AudioLog().find("Audio_Init") != std::string::npos, c.opensAudio) << runtime.AudioLog();
}

INSTANTIATE_TEST_SUITE_P(Uses, SayAudioOutputTest,
                         ::testing::Values(AudioUseCase{"IntoAFile", {"-o", "OUT", "你好。"}, false},
                                           AudioUseCase{"Split", {"--split", "你好。"}, false},
                                           AudioUseCase{"ListVoices", {"--list-voices"}, false},
                                           AudioUseCase{"SpeakingAloud", {"你好。"}, true}),
                         [](const auto& param) { return std::string(param.param.name); });

// With the real modules and a driver that finds no device, writing a file
// says nothing at all on standard error.
TEST(SayAudioOutputTest, WritingAFileIsSilentWithoutAnAudioDevice) {
  TempDir dir;
  for (const char* driver : {"alsa", "no-such-driver"}) {
    const SayResult result = RunSay({"-o", (dir / "out.wav").string(), "你好。"}, {}, {{"SDL_AUDIODRIVER", driver}});
    EXPECT_EQ(result.exitStatus, 0) << driver;
    EXPECT_EQ(result.err, "") << driver;
  }
}

}  // namespace
}  // namespace vemora::testing
