// How the library speaks each voice it knows by name: the eSpeak NG voice
// and variant, the language, and the voice's sex and character. Private to
// the library (and its tests); the program's own table of voices, with their
// order and display texts, is speech/voices.h.
//
// eSpeak NG has no Chinese dialect voices: the dialect voices speak
// through the Mandarin voice, each with a timbre, pitch and intonation range
// of its own, their syllables turned into the dialect's tones and sounds by
// the reading front end (reading/dialect.h, reading_glue.cpp).
//
// The Cantonese voices are read by words into Jyutping, which eSpeak's
// "yue-Latn-jyutping" voice of the same variant speaks (reading/speech_plan).
//
// Mandarin voices use "cmn-latn-pinyin": in eSpeak NG 1.51 the plain "cmn"
// voice spells Chinese characters as pinyin through English rules and reads
// the tone numbers as English digits, while "cmn-latn-pinyin" speaks them as
// Mandarin syllables with tones.
#ifndef VEMORA_SPEECH_VOICES_H
#define VEMORA_SPEECH_VOICES_H

#include <array>
#include <string_view>

#include "text/ascii.h"

namespace vemora::speech {

enum class VoiceSex { Female, Male };
enum class VoiceAge { Adult, Child, Cartoon };

struct EngineVoiceInfo {
  std::string_view name;         // value of the session parameter voice_name
  std::string_view espeakVoice;  // eSpeak NG voice and variant, as given to SetVoiceByName
  std::string_view language;     // language eSpeak speaks: "cmn", "yue" or "en-us"
  VoiceSex sex;
  VoiceAge age;
  bool dialect;  // a Chinese dialect spoken through the Mandarin voice
  int pitch;     // eSpeak base pitch (0-100) when the session asks for pitch 50
  int range;     // eSpeak intonation range (0-100)
  // The highest sample of the voice's loudest speech as eSpeak renders it at
  // kRenderVolume (espeak_engine.h), resampled: the maximum over every
  // Mandarin syllable, Chinese with English words and English sentences, at
  // pitch 0, 50 and 100, speed 0, 50 and 100 and speed_increase 4, rounded
  // up (bench/speech_module/loudest_peaks.py). The session's volume 100
  // brings it to kLoudestSample.
  int loudestPeak;
};

// The first row is the voice of an empty or unknown name.
inline constexpr std::array<EngineVoiceInfo, 17> kEngineVoices{{
    {"xiaoyan", "cmn-latn-pinyin+f2", "cmn", VoiceSex::Female, VoiceAge::Adult, false, 50, 50, 12500},
    {"yanping", "cmn-latn-pinyin+f4", "cmn", VoiceSex::Female, VoiceAge::Adult, false, 80, 70, 12100},
    {"xiaofeng", "cmn-latn-pinyin+m3", "cmn", VoiceSex::Male, VoiceAge::Adult, false, 50, 50, 12800},
    {"jinger", "cmn-latn-pinyin+f3", "cmn", VoiceSex::Female, VoiceAge::Adult, false, 62, 70, 10800},
    {"donaldduck", "cmn-latn-pinyin+zac", "cmn", VoiceSex::Male, VoiceAge::Cartoon, false, 70, 100, 20300},
    {"babyxu", "cmn-latn-pinyin+f5", "cmn", VoiceSex::Male, VoiceAge::Child, false, 88, 75, 9900},
    {"nannan", "cmn-latn-pinyin+linda", "cmn", VoiceSex::Female, VoiceAge::Child, false, 84, 85, 13900},
    {"xiaomeng", "cmn-latn-pinyin+f1", "cmn", VoiceSex::Female, VoiceAge::Adult, false, 46, 40, 13500},
    {"xiaolin", "cmn-latn-pinyin+steph", "cmn", VoiceSex::Female, VoiceAge::Adult, false, 54, 58, 10000},
    {"xiaoqian", "cmn-latn-pinyin+belinda", "cmn", VoiceSex::Female, VoiceAge::Adult, true, 40, 80, 14000},
    {"xiaorong", "cmn-latn-pinyin+Alicia", "cmn", VoiceSex::Female, VoiceAge::Adult, true, 44, 90, 11800},
    {"xiaokun", "cmn-latn-pinyin+m1", "cmn", VoiceSex::Male, VoiceAge::Adult, true, 44, 70, 12800},
    {"xiaoqiang", "cmn-latn-pinyin+m2", "cmn", VoiceSex::Male, VoiceAge::Adult, true, 58, 80, 10800},
    {"xiaomei", "yue+f2", "yue", VoiceSex::Female, VoiceAge::Adult, false, 52, 55, 10100},
    {"dalong", "yue+m3", "yue", VoiceSex::Male, VoiceAge::Adult, false, 46, 50, 13100},
    {"catherine", "en-us+f5", "en-us", VoiceSex::Female, VoiceAge::Adult, false, 50, 55, 7400},
    {"john", "en-us+m1", "en-us", VoiceSex::Male, VoiceAge::Adult, false, 48, 50, 9800},
}};

// The voice named (ASCII letters in any case), or nullptr.
constexpr const EngineVoiceInfo* findEngineVoice(std::string_view name) noexcept {
  for (const EngineVoiceInfo& voice : kEngineVoices)
    if (equalIgnoringAsciiCase(voice.name, name)) return &voice;
  return nullptr;
}

// The voice named, or the first voice ("xiaoyan") for an empty or unknown name.
constexpr const EngineVoiceInfo& engineVoiceOrDefault(std::string_view name) noexcept {
  const EngineVoiceInfo* voice = findEngineVoice(name);
  return voice ? *voice : kEngineVoices.front();
}

}  // namespace vemora::speech

#endif
