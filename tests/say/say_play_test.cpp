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

}  // namespace
}  // namespace vemora::testing
