// Whether a text gives a voice anything to say, and the proof against the
// real speech module: what counts as nothing renders as silence in every
// voice, and the marks kept as something are read out by some voice.
#include "speech/speakable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "speech/speech_renderer.h"
#include "support/logged_in_renderer.h"
#include "speech/voices.h"

namespace vemora {
namespace {

struct SayCase {
  const char* label;
  std::string text;
  bool somethingToSay;
};

void PrintTo(const SayCase& c, std::ostream* os) { *os << c.label; }

const std::vector<SayCase> kCases = {
    {"empty", "", false},
    {"spaces", "   ", false},
    {"blankLines", "\n\r\n\t\t\n", false},
    {"ideographicSpaces", "\u3000\u3000", false},
    {"fullStops", "。。。", false},
    {"chinesePunctuation", "，、；：！？“”‘’（）《》【】「」『』〈〉…—·", false},
    {"asciiPunctuation", ".,;:!?'\"()[]{}-_", false},
    {"punctuationAndSpaces", "  ……。\n——！  ", false},
    {"controlAndFormatCharacters", "\x01\x1b\x7f\u200b\u200d\ufeff", false},
    {"oneCharacter", "。。好。。", true},
    {"latinLetter", " a ", true},
    {"digit", "（1）", true},
    {"symbolsAVoiceReads", "#", true},
    {"percent", "%", true},
    {"slashes", "/\\", true},
    {"section", "§", true},
    {"yen", "￥", true},
    {"tildeTheCantoneseVoicesRead", "～", true},
    {"notUtf8", "\xff", true},
    {"truncatedSequence", "。\xe4\xbd", true},
};

class SpeakableCases : public ::testing::TestWithParam<SayCase> {};

TEST_P(SpeakableCases, TellsWhetherAVoiceHasAnythingToSay) {
  EXPECT_EQ(HasSomethingToSay(GetParam().text), GetParam().somethingToSay);
}

INSTANTIATE_TEST_SUITE_P(Texts, SpeakableCases, ::testing::ValuesIn(kCases),
                         [](const auto& testInfo) { return std::string(testInfo.param.label); });

SpeechRenderer& renderer() { return testing::loggedInRenderer(); }

// The loudest sample, as a fraction of full scale.
double peak(const std::vector<std::byte>& pcm) {
  double loudest = 0;
  for (std::size_t i = 0; i + 1 < pcm.size(); i += 2) {
    std::int16_t sample = 0;
    std::memcpy(&sample, pcm.data() + i, 2);
    loudest = std::max(loudest, std::abs(sample) / 32768.0);
  }
  return loudest;
}

constexpr double kSilence = 0.01;

// What counts as nothing to say must not hide speech in any voice.
TEST(SpeakableWithTheSpeechModule, NothingToSayIsSilentInEveryVoice) {
  for (const SayCase& c : kCases) {
    if (c.somethingToSay) continue;
    for (std::size_t voice = 0; voice < kVoices.size(); ++voice) {
      const RenderedSentence rendered =
          renderer().RenderSentence(c.text, SessionOptions{.voiceIndex = int(voice), .textEncoding = "UTF8"});
      EXPECT_LT(peak(rendered.audio), kSilence) << c.label << " in voice " << voice;
    }
  }
}

// The marks kept as something to say: some voice reads each of them.
TEST(SpeakableWithTheSpeechModule, EveryMarkKeptAsSomethingIsReadOutBySomeVoice) {
  for (const char* mark : {"#", "%", "&", "*", "@", "/", "\\", "§", "¶"}) {
    ASSERT_TRUE(HasSomethingToSay(mark)) << mark;
    double loudest = 0;
    for (std::size_t voice = 0; voice < kVoices.size(); ++voice) {
      const RenderedSentence rendered =
          renderer().RenderSentence(mark, SessionOptions{.voiceIndex = int(voice), .textEncoding = "UTF8"});
      loudest = std::max(loudest, peak(rendered.audio));
    }
    EXPECT_GT(loudest, kSilence) << mark;
  }
}

}  // namespace
}  // namespace vemora
