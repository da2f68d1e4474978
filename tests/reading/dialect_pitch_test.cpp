// The dialect voices heard: for each tone category whose contour differs
// from Mandarin's in direction, one syllable rendered by the real module in
// the dialect voice and in the Mandarin voice. Synthetic tones move by a few
// semitones only, so each is judged by its slope (end less start of the
// fitted contour) on its own and against the Mandarin rendering: the
// dialect's must go the dialect's way, and differ from Mandarin's that way.
// Shenyang has no such category: its tones move as Mandarin's do (its
// yinping is lower, 33, but level all the same).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

#include "speech_module/speech_client.h"
#include "support/pitch_track.h"
#include "vemora_speech.h"

namespace {

using vemora::testing::ContourMeasure;

// eSpeak's voices vary a little from one rendering to the next (breath and
// flutter), so a syllable's slope is the median of several renderings.
// NaN when fewer than four renderings have enough voiced speech to measure.
double heardSlope(const std::string& voice, const std::string& text) {
  std::vector<double> slopes;
  for (int i = 0; i < 7; ++i) {
    const speech_test::Synthesis spoken =
        speech_test::synthesise("voice_name=" + voice + ",speed=50,pitch=50,volume=50,text_encoding=UTF8", text);
    EXPECT_EQ(spoken.text_put, TTS_OK) << spoken.error;
    const ContourMeasure m = vemora::testing::measureContour(vemora::testing::pitchTrack(spoken.samples, 16000, 50));
    if (m.measured) slopes.push_back(m.end - m.start);
  }
  if (slopes.size() < 4) return std::nan("");
  const auto middle = slopes.begin() + long(slopes.size() / 2);
  std::nth_element(slopes.begin(), middle, slopes.end());
  return *middle;
}

// The dialect's contour, as against Mandarin's for the same character.
enum class Shape {
  Falls,  // falls, and more than Mandarin's
  Rises,  // rises, and more than Mandarin's
  Turns,  // a dipping or level tone where Mandarin's falls: falls little if at all
};

constexpr double kMoves = 1.0;    // semitones from start to end: the tone moves
constexpr double kDiffers = 1.5;  // semitones of slope between the two renderings

struct PitchCase {
  const char* voice;
  const char* character;
  const char* category;  // the dialect's value / Mandarin's
  Shape dialect;
};

TEST(DialectPitch, EachCategoryFollowsTheDialectNotMandarin) {
  ASSERT_EQ(TtsLogin("", "", "appid=test"), TTS_OK);
  using enum Shape;
  const PitchCase cases[] = {
      {"xiaorong", "麻", "Chengdu yangping 21 / 35", Falls},
      {"xiaorong", "打", "Chengdu shangsheng 53 / 214", Falls},
      {"xiaorong", "怕", "Chengdu qusheng 213 / 51", Turns},
      {"xiaorong", "八", "Chengdu entering to yangping 21 / 55", Falls},
      {"xiaokun", "他", "Zhengzhou yinping 24 / 55", Rises},
      {"xiaokun", "麻", "Zhengzhou yangping 42 / 35", Falls},
      {"xiaokun", "骂", "Zhengzhou qusheng 312 / 51", Turns},
      {"xiaokun", "读", "Zhengzhou voiced entering to yangping 42 / 35", Falls},
      {"xiaokun", "客", "Zhengzhou voiceless entering to yinping 24 / 51", Rises},
      {"xiaokun", "六", "Zhengzhou sonorant entering to yinping 24 / 51", Rises},
      {"xiaoqiang", "马", "Changsha shangsheng 41 / 214", Falls},
      {"xiaoqiang", "怕", "Changsha yinqu 55 / 51", Turns},
      {"xiaoqiang", "六", "Changsha entering 24 / 51", Rises},
  };
  for (const PitchCase& c : cases) {
    SCOPED_TRACE(std::string(c.voice) + " " + c.character + " " + c.category);
    const double own = heardSlope(c.voice, c.character);
    const double mandarin = heardSlope("xiaoyan", c.character);
    std::printf("%s %s %s: slope %.1f, Mandarin %.1f\n", c.voice, c.character, c.category, own, mandarin);
    ASSERT_FALSE(std::isnan(own) || std::isnan(mandarin)) << "too little voiced speech to measure";
    const double against = own - mandarin;
    switch (c.dialect) {
      case Falls:
        EXPECT_LE(own, -kMoves);
        EXPECT_LE(against, -kDiffers);
        break;
      case Rises:
        EXPECT_GE(own, kMoves);
        EXPECT_GE(against, kDiffers);
        break;
      case Turns:
        EXPECT_GT(own, -kDiffers);
        EXPECT_GE(against, kDiffers);
        break;
    }
  }
}

// eSpeak's Jyutping voice says m4 (唔) and ng5 (五) as a bare nasal with no
// tone; given as syllabic phonemes they carry their tones: 唔 low falling,
// 五 low rising.
TEST(CantonesePitch, SyllabicNasalsKeepTheirTones) {
  ASSERT_EQ(TtsLogin("", "", "appid=test"), TTS_OK);
  for (const char* voice : {"xiaomei", "dalong"}) {
    SCOPED_TRACE(voice);
    const double m4 = heardSlope(voice, "唔");
    const double ng5 = heardSlope(voice, "五");
    std::printf("%s: 唔 slope %.1f, 五 slope %.1f\n", voice, m4, ng5);
    ASSERT_FALSE(std::isnan(m4) || std::isnan(ng5)) << "a toneless nasal: too little voiced speech to measure";
    EXPECT_LT(m4, 0.0);
    EXPECT_GT(ng5, 0.0);
    EXPECT_GE(ng5 - m4, kDiffers);
  }
}

}  // namespace
