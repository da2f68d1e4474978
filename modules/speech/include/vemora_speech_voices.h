// The seventeen voices of libvemora-speech.so and the eSpeak NG voice behind
// each. Header-only, so the module, its tests and the command-line tool read
// one table; nothing here is exported from the shared object.
//
// eSpeak NG has no Chinese dialect voices: the dialect names speak Mandarin,
// each with a timbre, pitch and intonation range of its own.
//
// Mandarin voices use "cmn-latn-pinyin": in eSpeak NG 1.51 the plain "cmn"
// voice spells Chinese characters as pinyin through English rules and reads
// the tone numbers as English digits, while "cmn-latn-pinyin" speaks them as
// Mandarin syllables with tones.
#ifndef VEMORA_SPEECH_VOICES_H
#define VEMORA_SPEECH_VOICES_H

#include <array>
#include <cstddef>
#include <string_view>

namespace vemora::speech {

enum class VoiceKind { Female, Male, Child, Cartoon };

struct VoiceInfo {
  std::string_view name;          // value of the session parameter voice_name
  std::string_view espeak_voice;  // eSpeak NG voice and variant, as given to SetVoiceByName
  std::string_view language;      // language eSpeak speaks: "cmn", "yue" or "en-us"
  VoiceKind kind;
  bool dialect;  // a Chinese dialect name spoken as Mandarin (see kDialectNote)
  int pitch;     // eSpeak base pitch (0-100) when the session asks for pitch 50
  int range;     // eSpeak intonation range (0-100)
  std::string_view description;
};

inline constexpr std::string_view kDialectNote =
    "eSpeak NG has no Chinese dialect voices: dialect voices speak Mandarin with a character of their own.";

inline constexpr std::array<VoiceInfo, 17> kVoices{{
    {"xiaoyan", "cmn-latn-pinyin+f2", "cmn", VoiceKind::Female, false, 50, 50, "Mandarin, female, standard"},
    {"yanping", "cmn-latn-pinyin+f4", "cmn", VoiceKind::Female, false, 56, 62, "Mandarin, female, lively"},
    {"xiaofeng", "cmn-latn-pinyin+m3", "cmn", VoiceKind::Male, false, 50, 50, "Mandarin, male, standard"},
    {"jinger", "cmn-latn-pinyin+f3", "cmn", VoiceKind::Female, false, 62, 70, "Mandarin, female, bright"},
    {"donaldduck", "cmn-latn-pinyin+zac", "cmn", VoiceKind::Cartoon, false, 70, 100,
     "Mandarin, cartoon duck, squeaky and lively"},
    {"babyxu", "cmn-latn-pinyin+f5", "cmn", VoiceKind::Child, false, 88, 75, "Mandarin, child, boy"},
    {"nannan", "cmn-latn-pinyin+linda", "cmn", VoiceKind::Child, false, 84, 85, "Mandarin, child, girl"},
    {"xiaomeng", "cmn-latn-pinyin+f1", "cmn", VoiceKind::Female, false, 46, 40, "Mandarin, female, soft"},
    {"xiaolin", "cmn-latn-pinyin+steph", "cmn", VoiceKind::Female, false, 54, 58, "Taiwan Mandarin, female, clear"},
    {"xiaoqian", "cmn-latn-pinyin+belinda", "cmn", VoiceKind::Female, true, 40, 80,
     "Northeastern dialect, female (spoken as Mandarin)"},
    {"xiaorong", "cmn-latn-pinyin+aunty", "cmn", VoiceKind::Female, true, 44, 90,
     "Sichuan dialect, female (spoken as Mandarin)"},
    {"xiaokun", "cmn-latn-pinyin+m1", "cmn", VoiceKind::Male, true, 44, 70, "Henan dialect, male (spoken as Mandarin)"},
    {"xiaoqiang", "cmn-latn-pinyin+m7", "cmn", VoiceKind::Male, true, 58, 80,
     "Hunan dialect, male (spoken as Mandarin)"},
    {"xiaomei", "yue+f2", "yue", VoiceKind::Female, false, 52, 55, "Cantonese, female"},
    {"dalong", "yue+m3", "yue", VoiceKind::Male, false, 46, 50, "Cantonese, male"},
    {"catherine", "en-us+f5", "en-us", VoiceKind::Female, false, 50, 55, "American English, female"},
    {"john", "en-us+m1", "en-us", VoiceKind::Male, false, 48, 50, "American English, male"},
}};

constexpr char ascii_lower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

// The voice named (case-insensitively), or nullptr when no voice has that name.
constexpr const VoiceInfo* find_voice(std::string_view name) noexcept {
  for (const VoiceInfo& voice : kVoices)
    if (equal_ignoring_case(voice.name, name)) return &voice;
  return nullptr;
}

// The voice named, or the first voice ("xiaoyan") for an empty or unknown name.
constexpr const VoiceInfo& voice_or_default(std::string_view name) noexcept {
  const VoiceInfo* voice = find_voice(name);
  return voice ? *voice : kVoices.front();
}

constexpr std::string_view to_string(VoiceKind kind) noexcept {
  switch (kind) {
    case VoiceKind::Female:
      return "female";
    case VoiceKind::Male:
      return "male";
    case VoiceKind::Child:
      return "child";
    case VoiceKind::Cartoon:
      return "cartoon";
  }
  return "";
}

}  // namespace vemora::speech

#endif
