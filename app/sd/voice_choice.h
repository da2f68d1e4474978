#pragma once
// Speech Dispatcher's voice settings (a language, a voice type, a voice by
// name) mapped to the seventeen voices, and the voice list the module
// offers. Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace vemora::sd {

// What the server last SET; empty when it sent NULL or nothing.
struct VoiceRequest {
  std::string language;        // "zh", "zh-CN", "zh-TW", "yue", "en", "en-US" ...
  std::string voiceType;       // "male1" ... "female3", "child_male", "child_female"
  std::string synthesisVoice;  // one of our voice names, from LIST VOICES
};

// The voice index to speak with: the named voice when it is one of ours
// (whatever the language), else the voice of the language (Mandarin when
// the language is missing or not one we speak) that best fits the type.
int chooseVoice(const VoiceRequest& request);

// The language each voice is listed under ("zh-CN", "zh-TW", "yue", "en-US").
std::string_view voiceLanguage(int voiceIndex);

// The lines of the LIST VOICES reply, "name\tlanguage\tvariant", for the
// voices of `language` (all when empty; "zh" matches "zh-CN" and "zh-TW",
// as the server matches); `variant` narrows them to that variant.
std::vector<std::string> voiceListLines(std::string_view language = {}, std::string_view variant = {});

}  // namespace vemora::sd
