// Speaking aloud through the audio library, on SDL's silent drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "say_process.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;

TEST(SayPlayTest, PlaysAShortTextOnTheDummyDriver) {
  const SayResult result = RunSay({"你好。"}, {}, {{"SDL_AUDIODRIVER", "dummy"}});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "");
}

TEST(SayPlayTest, WhatIsPlayedIsHeard) {
  TempDir dir;
  const fs::path heard = dir / "heard.raw";
  const SayResult result =
      RunSay({"-v", "xiaofeng"}, "你好。再见。", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", heard.string()}});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  std::ifstream file(heard, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // Silence is all zero bytes; speech is not.
  const auto nonZero = std::count_if(bytes.begin(), bytes.end(), [](char b) { return b != 0; });
  EXPECT_GT(nonZero, 1000) << "of " << bytes.size() << " bytes heard";
}

TEST(SayPlayTest, NoAudioOutputIsReported) {
  const SayResult result = RunSay({"你好。"}, {}, {{"SDL_AUDIODRIVER", "no-such-driver"}});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("no audio output available"), std::string::npos) << result.err;
}

// SDL's ALSA driver on a machine without a sound card: ALSA's own messages
// go through our reporting, one short line, the details only with --verbose.
TEST(SayPlayTest, NoLibraryChatterWhenOutputCannotBeOpened) {
  const std::map<std::string, std::string> alsa{{"SDL_AUDIODRIVER", "alsa"}};
  const SayResult quiet = RunSay({"你好。"}, {}, alsa);
  if (quiet.exitStatus == 0) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_EQ(quiet.exitStatus, 1);
  EXPECT_EQ(quiet.err,
            "vemora-say: no audio output available (write to a file with -o instead; --verbose tells why)\n");

  const SayResult verbose = RunSay({"--verbose", "你好。"}, {}, alsa);
  EXPECT_EQ(verbose.exitStatus, 1);
  EXPECT_NE(verbose.err.find("vemora-say: ALSA: "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("SDL: "), std::string::npos) << verbose.err;
  EXPECT_EQ(verbose.err.find("ALSA lib "), std::string::npos) << verbose.err;
}

}  // namespace
}  // namespace vemora::testing
