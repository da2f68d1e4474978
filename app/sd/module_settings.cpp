#include "app/sd/module_settings.h"

#include <array>
#include <charconv>

namespace vemora::sd {
namespace {

bool parseLevel(std::string_view text, int& out) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < -100 || value > 100) return false;
  out = value;
  return true;
}

template <std::size_t N>
bool parseChoice(std::string_view text, const std::array<std::string_view, N>& allowed, std::string& out) {
  if (text == "NULL") {
    out.clear();
    return true;
  }
  for (const std::string_view choice : allowed) {
    if (text == choice) {
      out = text;
      return true;
    }
  }
  return false;
}

constexpr std::array<std::string_view, 4> kPunctuationModes{"none", "some", "most", "all"};
constexpr std::array<std::string_view, 2> kSpellingModes{"on", "off"};
constexpr std::array<std::string_view, 3> kCapitalModes{"none", "spell", "icon"};
constexpr std::array<std::string_view, 8> kVoiceTypes{"male1",   "male2",   "male3",      "female1",
                                                      "female2", "female3", "child_male", "child_female"};

std::string textOrEmpty(std::string_view value) { return value == "NULL" ? std::string() : std::string(value); }

}  // namespace

SettingResult applySetting(ModuleSettings& settings, std::string_view key, std::string_view value) {
  const auto result = [](bool ok) { return ok ? SettingResult::Applied : SettingResult::BadValue; };
  if (key == "rate") return result(parseLevel(value, settings.rate));
  if (key == "pitch") return result(parseLevel(value, settings.pitch));
  if (key == "volume") return result(parseLevel(value, settings.volume));
  if (key == "pitch_range") return result(parseLevel(value, settings.pitchRange));
  if (key == "punctuation_mode") return result(parseChoice(value, kPunctuationModes, settings.punctuationMode));
  if (key == "spelling_mode") return result(parseChoice(value, kSpellingModes, settings.spellingMode));
  if (key == "cap_let_recogn") return result(parseChoice(value, kCapitalModes, settings.capLetRecogn));
  if (key == "voice") return result(parseChoice(value, kVoiceTypes, settings.voice.voiceType));
  if (key == "language") {
    settings.voice.language = textOrEmpty(value);
    return SettingResult::Applied;
  }
  if (key == "synthesis_voice") {
    settings.voice.synthesisVoice = textOrEmpty(value);
    return SettingResult::Applied;
  }
  return SettingResult::UnknownKey;
}

int toLibraryScale(int serverValue) { return (serverValue + 100) / 2; }

SessionOptions sessionOptions(const ModuleSettings& settings) {
  return SessionOptions{.voiceIndex = chooseVoice(settings.voice),
                        .speed = std::to_string(toLibraryScale(settings.rate)),
                        .volume = std::to_string(toLibraryScale(settings.volume)),
                        .pitch = std::to_string(toLibraryScale(settings.pitch)),
                        .textEncoding = "UTF8"};
}

}  // namespace vemora::sd
