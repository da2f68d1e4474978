#pragma once
#include <string_view>

namespace vemora::platform {

inline constexpr std::string_view kAudioModuleFile = "libvemora-audio.so";
inline constexpr std::string_view kSpeechModuleFile = "libvemora-speech.so";

}  // namespace vemora::platform
