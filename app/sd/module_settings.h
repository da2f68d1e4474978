#pragma once
// The settings Speech Dispatcher SETs before each message, and how they
// become a speech session's options. Pure functions; any thread.

#include <string>
#include <string_view>

#include "app/sd/voice_choice.h"
#include "speech/session_parameters.h"

namespace vemora::sd {

struct ModuleSettings {
  // The server's scale, -100 to 100; 0 is the voice's normal. Volume is
  // sent as 100 by default.
  int rate = 0;
  int pitch = 0;
  int volume = 100;
  int pitchRange = 0;
  std::string punctuationMode;  // "none", "some", "most", "all"
  std::string spellingMode;     // "on", "off"
  std::string capLetRecogn;     // "none", "spell", "icon"
  VoiceRequest voice;
};

enum class SettingResult { Applied, UnknownKey, BadValue };

// Takes one "key=value" line of SET; "NULL" clears a text. An unknown key
// (a later server's) or a value out of its range changes nothing.
SettingResult applySetting(ModuleSettings& settings, std::string_view key, std::string_view value);

// -100..100 onto the library's 0..100, 0 onto its normal 50.
int toLibraryScale(int serverValue);

// The session options for the current settings; UTF-8 text.
SessionOptions sessionOptions(const ModuleSettings& settings);

}  // namespace vemora::sd
