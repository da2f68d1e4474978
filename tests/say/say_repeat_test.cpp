// The same text with the same settings gives the same sound on every run:
// lossless files agree byte for byte; an Ogg stream carries a random serial
// number, so its decoded samples must agree instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "say_process.h"
#include "support/file_bytes.h"
#include "support/sound_file.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;

TEST(SayRepeatTest, TheSameRequestGivesTheSameSound) {
  struct Case {
    const char* fileName;
    bool sameBytes;  // else the same decoded samples
  };
  const Case cases[] = {{"speech.wav", true}, {"speech.flac", true}, {"speech.ogg", false}};
  // A voice whose speed and pitch make eSpeak's rate differ from 16 kHz work
  // for the resampler, over two sentences.
  const std::vector<std::string> settings = {"-v", "3", "-s", "70", "-p", "30"};
  const std::string text = "你好，世界。今天天气很好。";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    TempDir dir;
    std::vector<fs::path> outputs;
    for (const char* run : {"first", "second"}) {
      const fs::path out = dir / (std::string(run) + "-" + c.fileName);
      std::vector<std::string> arguments = settings;
      arguments.insert(arguments.end(), {"-o", out.string(), "--", text});
      const SayResult result = RunSay(arguments);
      ASSERT_EQ(result.exitStatus, 0) << result.err;
      outputs.push_back(out);
    }
    const auto first = readSound(outputs[0]).samples;
    ASSERT_GT(first.size(), 8000u);
    EXPECT_TRUE(first == readSound(outputs[1]).samples) << "the decoded samples differ";
    if (c.sameBytes) {
      EXPECT_TRUE(readFile(outputs[0]) == readFile(outputs[1])) << "the files differ";
    }
  }
}

}  // namespace
}  // namespace vemora::testing
