// The same text with the same settings gives the same sound on every run:
// lossless files agree byte for byte; an Ogg stream carries a random serial
// number, so its decoded samples must agree instead.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "say_process.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;

std::vector<short> decodedSamples(const fs::path& path) {
  SF_INFO info{};
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &info), sf_close);
  if (!file) throw std::runtime_error("libsndfile cannot read " + path.string());
  std::vector<short> samples(static_cast<size_t>(info.frames * info.channels));
  samples.resize(
      static_cast<size_t>(sf_read_short(file.get(), samples.data(), static_cast<sf_count_t>(samples.size()))));
  return samples;
}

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
    const auto first = decodedSamples(outputs[0]);
    ASSERT_GT(first.size(), 8000u);
    EXPECT_TRUE(first == decodedSamples(outputs[1])) << "the decoded samples differ";
    if (c.sameBytes) {
      EXPECT_TRUE(readFile(outputs[0]) == readFile(outputs[1])) << "the files differ";
    }
  }
}

}  // namespace
}  // namespace vemora::testing
