// Speed, pitch, volume and speed_increase move the audio the right way, and
// values that are not usable fall back to the defaults or clamp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_features.h"
#include "speech_client.h"

using namespace speech_test;

namespace {

constexpr std::string_view kText = "我们今天去公园散步吧";
using Parameters = LoggedIn;

// Each step from speed 0 up to 100 must cut the length by more than 15 %; previous starts huge, so
// speed 0 only sets the first length. For example, 4.0 s at speed 25 means speed 50 must stay
// under 3.4 s.
TEST_F(Parameters, FasterSpeedGivesShorterAudio) {
  double previous = 1e9;
  for (const char* speed : {"0", "25", "50", "75", "100"}) {
    const double length = seconds(synthesise(session_params("xiaoyan", speed), kText).samples);
    EXPECT_LT(length, previous * 0.85) << "speed " << speed;
    previous = length;
  }
}

TEST_F(Parameters, SpeedIncreaseMultipliesTheRate) {
  const auto length = [](const char* increase) {
    return seconds(synthesise(session_params("xiaofeng", "50", "50", "50", "UTF8", increase), kText).samples);
  };
  // Lengths are compared as ratios to rate 1: "2" should halve the audio and "4" quarter it, while
  // "3" is no rate and must stay within 3 % of the natural length.
  const double natural = length("1");
  EXPECT_NEAR(length("2") / natural, 0.5, 0.1);
  EXPECT_NEAR(length("4") / natural, 0.25, 0.1);
  EXPECT_NEAR(length("3") / natural, 1.0, 0.03) << "only 1, 2 and 4 are rates";
}

TEST_F(Parameters, HigherPitchRaisesTheVoice) {
  for (const char* voice : {"xiaofeng", "xiaoyan"}) {
    double previous = 0.0;
    for (const char* pitch : {"0", "50", "100"}) {
      const double hz = median_pitch(synthesise(session_params(voice, "50", pitch), kText).samples);
      // Every voice is checked on its own: previous starts at 0, so pitch 0 only sets the floor.
      // Each higher pitch must lift the median by over 20 %, for example from 200 Hz to above 240
      // Hz.
      EXPECT_GT(hz, previous * 1.2) << voice << " at pitch " << pitch;
      previous = hz;
    }
  }
}

TEST_F(Parameters, VolumeScalesLoudness) {
  const auto loudness = [](const char* volume) {
    return rms(synthesise(session_params("xiaoyan", "50", "50", volume), kText).samples);
  };
  const double quiet = loudness("10");
  const double normal = loudness("50");
  const double loud = loudness("100");
  // Loudness is measured as the RMS of the samples; 10 to 50 must more than double it, and 50 to
  // 100 must raise it by over 40 %.
  EXPECT_GT(normal, quiet * 2.0);
  EXPECT_GT(loud, normal * 1.4);
  EXPECT_LT(loudness("0"), 5.0) << "volume 0 is silence";
}

// A value that cannot be used sounds exactly like the value it falls back
// to: the same samples, bit for bit, in runs that differ only in that value.
struct Fallback {
  const char* key;
  const char* bad;
  const char* means;
};

class BadValues : public ::testing::TestWithParam<Fallback> {};

// Only the key under test takes the given value; the other two stay at 50, so both runs differ in
// that one value alone.
std::string params_with(const char* key, const char* value) {
  const std::string k(key);
  return session_params("xiaofeng", k == "speed" ? value : "50", k == "pitch" ? value : "50",
                        k == "volume" ? value : "50");
}

TEST_P(BadValues, FallBackOrClamp) {
  const Fallback& c = GetParam();
  const std::vector<std::string> texts{std::string(kText)};
  // Each rendering runs in a new process, so the bad and fallback runs start from the same state
  // and can match bit for bit.
  const std::vector<std::int16_t> bad = render_in_new_process(params_with(c.key, c.bad), texts);
  ASSERT_FALSE(bad.empty());
  EXPECT_TRUE(bad == render_in_new_process(params_with(c.key, c.means), texts));
  // Control: the value fallen back to is not what every value sounds like.
  const char* other = std::string(c.means) == "100" ? "0" : "100";
  const std::vector<std::int16_t> different = render_in_new_process(params_with(c.key, other), texts);
  // The features must differ by more than 0.2; without this, a key that is ignored entirely would
  // pass the equality above.
  EXPECT_GT(feature_distance(features_of(bad), features_of(different)), 0.2);
}

INSTANTIATE_TEST_SUITE_P(Parameters, BadValues,
                         ::testing::Values(Fallback{"speed", "abc", "50"}, Fallback{"speed", "", "50"},
                                           Fallback{"speed", "150", "100"}, Fallback{"speed", "-5", "0"},
                                           Fallback{"speed", "99999999999999999999", "100"},
                                           Fallback{"speed", "5x", "50"}, Fallback{"pitch", "abc", "50"},
                                           Fallback{"pitch", "150", "100"}, Fallback{"pitch", "-5", "0"},
                                           Fallback{"pitch", " 100 ", "100"}, Fallback{"volume", "", "50"},
                                           Fallback{"volume", "150", "100"}),
                         [](const auto& test) {
                           // The key joined with the case index names each case, for example
                           // "speed_4" for the overflowing number. Values such as "" or "-5" could
                           // not serve as test names.
                           std::string name = std::string(test.param.key) + "_" + std::to_string(test.index);
                           return name;
                         });

TEST_F(Parameters, UnknownOrMissingVoiceAndKeysUseDefaults) {
  const std::vector<std::string> texts{std::string(kText)};
  const std::vector<std::int16_t> first = render_in_new_process(session_params("xiaoyan"), texts);
  ASSERT_FALSE(first.empty());
  // An empty voice, an unknown voice, a lower-case encoding, malformed pairs and no voice at all
  // must each render exactly like xiaoyan with default settings.
  for (const std::string& params :
       {session_params(""), session_params("nobody"), std::string("voice_name=xiaoyan,text_encoding=utf8"),
        std::string("colour=blue,voice_name,speed==,,=,text_encoding=UTF8"), std::string("text_encoding=UTF8")})
    EXPECT_TRUE(render_in_new_process(params, texts) == first) << params;
}

// Blanks around keys and values count for nothing (the rule of every
// parameter text of the library); a control shows the speed is heard.
TEST_F(Parameters, BlanksAroundKeysAndValuesAreIgnored) {
  const std::vector<std::string> texts{std::string(kText)};
  const std::vector<std::int16_t> plain = render_in_new_process("voice_name=xiaofeng,speed=80,text_encoding=UTF8", texts);
  ASSERT_FALSE(plain.empty());
  EXPECT_TRUE(render_in_new_process(" voice_name = xiaofeng ,\tspeed =80\r\n, text_encoding= UTF8 ", texts) == plain);
  // Dropping speed=80 must change the audio, which shows the speed in the spaced text was read and
  // not just ignored.
  EXPECT_FALSE(render_in_new_process("voice_name=xiaofeng,text_encoding=UTF8", texts) == plain);
}

}  // namespace
