// The seventeen voices: each speaks, each sounds like itself, and the
// language behind each is the one its name promises.
#include <espeak-ng/speak_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "audio_features.h"
#include "speech_client.h"
#include "speech/voices.h"
#include "voices.h"

using namespace speech_test;
using vemora::speech::EngineVoiceInfo;
using vemora::speech::kEngineVoices;
using vemora::speech::VoiceAge;
using vemora::speech::VoiceSex;

namespace vemora::speech {
// Names a voice in test output instead of dumping its bytes.
void PrintTo(const EngineVoiceInfo& voice, std::ostream* out) { *out << voice.name; }
}  // namespace vemora::speech

namespace {

constexpr std::string_view kChinese = "我们今天去公园散步吧";
constexpr std::string_view kEnglish = "We are going for a walk in the park today.";

std::string_view text_for(const EngineVoiceInfo& voice) { return voice.language == "en-us" ? kEnglish : kChinese; }

class EachVoice : public LoggedIn, public ::testing::WithParamInterface<EngineVoiceInfo> {};

TEST_P(EachVoice, SpeaksAudibleSixteenKilohertzSpeechInPieces) {
  const EngineVoiceInfo& voice = GetParam();
  const Synthesis result = synthesise(session_params(voice.name), text_for(voice));
  ASSERT_EQ(result.text_put, TTS_OK);
  EXPECT_EQ(result.error, TTS_OK);
  EXPECT_TRUE(result.done);
  // A ten-syllable sentence lasts a second or more at 16 kHz (at 22.05 kHz
  // the same count of samples would mean the audio was not resampled).
  EXPECT_GT(seconds(result.samples), 1.0);
  EXPECT_LT(seconds(result.samples), 6.0);
  EXPECT_GT(rms(result.samples), 500.0) << "silent";
  EXPECT_GT(result.pieces, 1);
  EXPECT_LE(result.largest_piece, 32000u);
  EXPECT_GT(median_pitch(result.samples), 60.0) << "no voiced speech found";
}

INSTANTIATE_TEST_SUITE_P(AllVoices, EachVoice, ::testing::ValuesIn(kEngineVoices),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(VoiceTable, NamesAndEspeakVoicesAreUniqueAndDialectsAreMandarin) {
  std::set<std::string_view> names;
  std::set<std::string_view> engine_voices;
  for (const EngineVoiceInfo& voice : kEngineVoices) {
    EXPECT_TRUE(names.insert(voice.name).second) << voice.name;
    EXPECT_TRUE(engine_voices.insert(voice.espeakVoice).second) << voice.espeakVoice;
    if (voice.dialect) {
      EXPECT_EQ(voice.language, "cmn") << voice.name;
    }
  }
  EXPECT_EQ(&vemora::speech::engineVoiceOrDefault(""), &kEngineVoices.front());
  EXPECT_EQ(&vemora::speech::engineVoiceOrDefault("nobody"), &kEngineVoices.front());
  EXPECT_EQ(vemora::speech::engineVoiceOrDefault("JOHN").name, "john");
}

// The library knows every voice of the program's table by its name, and no
// other; the voice of index 0 is also the one an unknown name falls back to.
TEST(VoiceTable, TheLibraryKnowsExactlyTheProgramsVoices) {
  ASSERT_EQ(kEngineVoices.size(), vemora::kVoices.size());
  for (const vemora::Voice& voice : vemora::kVoices) {
    const EngineVoiceInfo* known = vemora::speech::findEngineVoice(voice.name);
    ASSERT_NE(known, nullptr) << voice.name;
    EXPECT_EQ(known->name, voice.name);
  }
  EXPECT_EQ(vemora::speech::engineVoiceOrDefault("nobody").name, vemora::kVoices.front().name);
}

// Each voice rendered in a process of its own, so that what eSpeak carries
// over from one synthesis to the next (its pitch flutter) is the same for
// every voice and every run: the measurements are the same on every run.
class Voices : public ::testing::Test {
 protected:
  static std::map<std::string_view, VoiceFeatures> features_per_voice() {
    std::map<std::string_view, VoiceFeatures> features;
    for (const EngineVoiceInfo& voice : kEngineVoices)
      features[voice.name] =
          features_of(render_in_new_process(session_params(voice.name), {std::string(text_for(voice))}));
    return features;
  }
};

TEST_F(Voices, NoTwoVoicesSoundAlike) {
  // Voices are told apart by measurements: loudness, pitch, brightness and
  // length each differ by more than the margin between any two voices.
  constexpr double kMargin = 0.03;
  const auto features = features_per_voice();
  ASSERT_EQ(features.size(), kEngineVoices.size());
  for (auto a = features.begin(); a != features.end(); ++a)
    for (auto b = std::next(a); b != features.end(); ++b)
      EXPECT_GT(feature_distance(a->second, b->second), kMargin) << a->first << " sounds like " << b->first;
}

// The eight standard Mandarin voices as a listener tells them apart: every
// two differ in median pitch by more than a semitone and a third, or in
// length by a tenth, on real rendered audio of one sentence.
TEST(StandardMandarinVoices, EveryTwoDifferInPitchOrLength) {
  constexpr double kPitchStep = 1.08;
  constexpr double kLengthStep = 1.10;
  const std::string text = "我们今天去公园散步吧，看看花，看看树，然后回家吃晚饭。";
  struct Heard {
    std::string_view name;
    double pitch;
    double seconds;
  };
  std::vector<Heard> heard;
  for (const vemora::Voice& voice : vemora::kVoices) {
    if (!voice.displayText.starts_with("普通话_")) continue;
    const std::vector<std::int16_t> samples = render_in_new_process(session_params(voice.name), {text});
    heard.push_back({voice.name, median_pitch(samples), seconds(samples)});
  }
  ASSERT_EQ(heard.size(), 8u);
  const auto ratio = [](double a, double b) { return std::max(a, b) / std::max(std::min(a, b), 1e-9); };
  for (std::size_t i = 0; i < heard.size(); ++i) {
    for (std::size_t j = i + 1; j < heard.size(); ++j) {
      const Heard& a = heard[i];
      const Heard& b = heard[j];
      EXPECT_TRUE(ratio(a.pitch, b.pitch) >= kPitchStep || ratio(a.seconds, b.seconds) >= kLengthStep)
          << a.name << " (" << a.pitch << " Hz, " << a.seconds << " s) sounds like " << b.name << " (" << b.pitch
          << " Hz, " << b.seconds << " s)";
    }
  }
}

TEST_F(Voices, FemaleChildAndCartoonVoicesAreHigherThanMaleVoices) {
  const auto features = features_per_voice();
  double highest_male = 0.0;
  double highest_female = 0.0;
  for (const EngineVoiceInfo& voice : kEngineVoices) {
    const double pitch = features.at(voice.name).pitch;
    if (voice.age != VoiceAge::Adult) continue;
    if (voice.sex == VoiceSex::Male) highest_male = std::max(highest_male, pitch);
    if (voice.sex == VoiceSex::Female) highest_female = std::max(highest_female, pitch);
  }
  for (const EngineVoiceInfo& voice : kEngineVoices) {
    const double pitch = features.at(voice.name).pitch;
    if (voice.sex != VoiceSex::Male || voice.age != VoiceAge::Adult) {
      EXPECT_GT(pitch, 1.3 * highest_male) << voice.name;
    }
    if (voice.age == VoiceAge::Child) {  // children are higher than every adult woman
      EXPECT_GT(pitch, 1.2 * highest_female) << voice.name;
    }
  }
}

// eSpeak's own reading of a text with a voice, to hold the module's audio against.
struct DirectReading {
  std::string phonemes;
  std::string language;  // the voice's first language as eSpeak reports it
  double seconds = 0.0;  // length of eSpeak's own rendering at the natural rate
};

constexpr double kEspeakRate = 22050.0;  // eSpeak NG's own output rate
std::vector<short>* g_direct_sink = nullptr;

int collect_direct(short* samples, int count, espeak_EVENT*) {
  if (samples && count > 0) g_direct_sink->insert(g_direct_sink->end(), samples, samples + count);
  return 0;
}

// Uses an eSpeak of this process's own (the module's run in its synthesis
// processes).
DirectReading read_directly(const EngineVoiceInfo& voice, std::string_view text) {
  static const bool started = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, 0) > 0;
  DirectReading reading;
  if (!started) return reading;
  const std::string name(voice.espeakVoice);
  if (espeak_SetVoiceByName(name.c_str()) != EE_OK) return reading;
  if (const espeak_VOICE* current = espeak_GetCurrentVoice(); current && current->languages)
    reading.language = current->languages + 1;  // the first byte is the priority
  const std::string owned(text);
  const void* cursor = owned.c_str();
  while (cursor) {
    const char* phonemes = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, espeakPHONEMES_IPA);
    if (phonemes) reading.phonemes += phonemes;
    reading.phonemes += ' ';
  }
  espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);
  espeak_SetParameter(espeakPITCH, voice.pitch, 0);
  espeak_SetParameter(espeakRANGE, voice.range, 0);
  espeak_SetParameter(espeakVOLUME, 100, 0);
  std::vector<short> samples;
  g_direct_sink = &samples;
  espeak_SetSynthCallback(collect_direct);
  espeak_Synth(owned.c_str(), owned.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  g_direct_sink = nullptr;
  reading.seconds = static_cast<double>(samples.size()) / kEspeakRate;
  return reading;
}

// Counts tone marks: eSpeak's IPA writes tones as digits after the syllable,
// tone 3 as "ɜ" (a letter neither Mandarin nor Cantonese uses as a vowel).
int tone_marks(const std::string& phonemes) {
  int count = 0;
  for (std::size_t i = 1; i < phonemes.size(); ++i)
    if (phonemes[i] >= '1' && phonemes[i] <= '6' && phonemes[i - 1] != ' ') ++count;
  for (std::size_t at = phonemes.find("ɜ"); at != std::string::npos; at = phonemes.find("ɜ", at + 1)) ++count;
  return count;
}

class Languages : public LoggedIn, public ::testing::WithParamInterface<EngineVoiceInfo> {};

// The module's voice reads Chinese characters as tone syllables of its
// language, and its audio has the length of eSpeak's own rendering with that
// voice. The plain "cmn" voice, which spells pinyin and tone numbers in
// English, is held against it to show that the check can fail.
TEST_P(Languages, VoiceSpeaksItsOwnLanguage) {
  const EngineVoiceInfo& voice = GetParam();
  const std::string_view text = text_for(voice);
  const Synthesis spoken = synthesise(session_params(voice.name), text);
  ASSERT_FALSE(spoken.samples.empty());
  const DirectReading reading = read_directly(voice, text);
  ASSERT_FALSE(reading.phonemes.empty()) << voice.espeakVoice << " is not an eSpeak voice";
  SCOPED_TRACE(reading.phonemes);

  EXPECT_EQ(reading.phonemes.find("(en)"), std::string::npos) << "switches to English";
  if (voice.language == "en-us") {
    EXPECT_EQ(reading.language, "en-us");
    EXPECT_NE(reading.phonemes.find("pˈɑːɹk"), std::string::npos);
  } else {
    EXPECT_EQ(reading.language, voice.language == "cmn" ? "cmn-latn-pinyin" : "yue");
    // One tone per syllable: ten characters, ten tones.
    EXPECT_EQ(tone_marks(reading.phonemes), 10);
  }
  // A dialect voice says the syllables with its own tones and sounds, whose
  // lengths differ from Mandarin's (a dipping tone is long): the length is
  // held loosely, and the dialect itself is checked by the reading tests.
  EXPECT_NEAR(seconds(spoken.samples), reading.seconds, (voice.dialect ? 0.10 : 0.04) * reading.seconds);

  if (voice.language == "cmn" && !voice.dialect) {
    const EngineVoiceInfo english_reading{voice.name, "cmn",       "cmn",       voice.sex,        voice.age,
                                          false,      voice.pitch, voice.range, voice.loudestPeak};
    const DirectReading spelled = read_directly(english_reading, text);
    EXPECT_NE(spelled.phonemes.find("(en)"), std::string::npos);
    EXPECT_GT(std::abs(seconds(spoken.samples) - spelled.seconds), 0.15 * spelled.seconds);
  }
}

INSTANTIATE_TEST_SUITE_P(AllVoices, Languages, ::testing::ValuesIn(kEngineVoices),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
