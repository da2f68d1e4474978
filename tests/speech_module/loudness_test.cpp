// Loud speech never clips: for every voice the loudest speech at volume 100
// stays at or below -1 dBFS at any pitch and still comes near that ceiling,
// and every lower volume gives the same samples scaled down in proportion
// (a gain, nothing that squeezes the peaks).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "speech_client.h"
#include "voices.h"

using namespace speech_test;
using vemora::speech::EngineVoiceInfo;
using vemora::speech::kEngineVoices;

namespace vemora::speech {
void PrintTo(const EngineVoiceInfo& voice, std::ostream* out);  // voices_test.cpp
}  // namespace vemora::speech

namespace {

constexpr double kFullScale = 32767.0;
const double kCeiling = kFullScale * std::pow(10.0, -1.0 / 20.0);  // -1 dBFS
const double kNearCeiling = kFullScale * std::pow(10.0, -4.0 / 20.0);

// The syllables and words that come nearest to full scale with eSpeak's
// voices, each sentence in a session of its own (the first sentence of a
// session is spoken loudest).
std::vector<std::string> loud_text(const EngineVoiceInfo& voice) {
  if (voice.language == "en-us")
    return {"Out loud, how now brown cow, our house, round about, boy toy, joy, voice, choice.",
            "Who would woo you? Do new blue shoes suit Ruth? Good wood, full book, look, could, should.",
            "Numbers: one two three four five six seven eight nine ten, 1999, 2024."};
  return {"斗豆都读堵度端短段追頧对。", "怀坏欢还缓换慌黄晃横挥回。", "透頭突图土吐湍团疃税推颓。",
          "怪官管灌光广归鬼贵滚棍。", "否夫还府副咖嘎尬该改盖。"};
}

int peak(const std::vector<std::int16_t>& samples) {
  int highest = 0;
  for (const std::int16_t s : samples) highest = std::max(highest, std::abs(static_cast<int>(s)));
  return highest;
}

double dbfs(int sample) { return 20.0 * std::log10(sample / kFullScale); }

class Loudness : public ::testing::TestWithParam<EngineVoiceInfo> {
 protected:
  // Each rendering in a process of its own, so that eSpeak's pitch flutter is
  // the same in every one and renderings at two volumes compare sample by sample.
  std::vector<std::int16_t> render(const char* volume, const char* pitch = "50") const {
    return render_in_new_process(session_params(GetParam().name, "50", pitch, volume), loud_text(GetParam()));
  }
};

TEST_P(Loudness, VolumeHundredComesNearFullScaleWithoutClipping) {
  int loudest = 0;
  for (const char* pitch : {"0", "50", "100"}) {
    const std::vector<std::int16_t> samples = render("100", pitch);
    ASSERT_FALSE(samples.empty()) << "pitch " << pitch;
    EXPECT_LE(peak(samples), kCeiling) << "pitch " << pitch << ": " << dbfs(peak(samples)) << " dBFS";
    loudest = std::max(loudest, peak(samples));
  }
  EXPECT_GE(loudest, kNearCeiling) << "volume 100 is needlessly quiet: " << dbfs(loudest) << " dBFS";
}

TEST_P(Loudness, LowerVolumesScaleTheSameSamplesDown) {
  const std::vector<std::int16_t> full = render("100");
  ASSERT_FALSE(full.empty());
  for (const int volume : {80, 50, 20, 1}) {
    SCOPED_TRACE(volume);
    const std::vector<std::int16_t> lower = render(std::to_string(volume).c_str());
    ASSERT_EQ(lower.size(), full.size());
    double largestError = 0.0;
    for (std::size_t i = 0; i < full.size(); ++i)
      largestError = std::max(largestError, std::abs(lower[i] - full[i] * volume / 100.0));
    // Both are rounded from the same product: at most one step apart.
    EXPECT_LE(largestError, 1.0);
    EXPECT_LE(peak(lower), kCeiling);
  }
}

// Ordinary sentences, not only the loudest syllables, come near the ceiling
// at volume 100: heard at -6 dBFS and below, they sounded too quiet.
TEST_P(Loudness, OrdinarySpeechAtVolumeHundredPeaksNearTheCeiling) {
  const std::vector<std::string> sentences =
      GetParam().language == "en-us"
          ? std::vector<std::string>{"Hello.", "We are going for a walk in the park today."}
          : std::vector<std::string>{"你好。", "今天天气很好。", "欢迎使用文字转语音软件。", "我们一起去公园散步吧。"};
  for (const std::string& sentence : sentences) {
    SCOPED_TRACE(sentence);
    const std::vector<std::int16_t> samples =
        render_in_new_process(session_params(GetParam().name, "50", "50", "100"), {sentence});
    ASSERT_FALSE(samples.empty());
    EXPECT_GE(peak(samples), kNearCeiling) << dbfs(peak(samples)) << " dBFS";
    EXPECT_LE(peak(samples), kCeiling) << dbfs(peak(samples)) << " dBFS";
  }
}

INSTANTIATE_TEST_SUITE_P(AllVoices, Loudness, ::testing::ValuesIn(kEngineVoices),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
