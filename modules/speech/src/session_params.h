// Reading of the session parameter text: comma-separated key=value pairs.
// Nothing in it is trusted; every value that cannot be used falls back to a
// default, so parsing never fails.
#ifndef VEMORA_SPEECH_SESSION_PARAMS_H
#define VEMORA_SPEECH_SESSION_PARAMS_H

#include <string_view>

#include "vemora_speech_voices.h"

namespace vemora::speech {

// Encodings the sentence bytes may be in (the text_encoding parameter).
enum class TextEncoding { Gb2312, Gbk, Big5, Utf16le, Gb18030, Utf8 };

struct SessionParams {
  const VoiceInfo* voice = &kVoices.front();
  int speed = 50;          // 0-100, 50 is the engine's natural rate
  int volume = 50;         // 0-100, 50 is the engine's natural loudness
  int pitch = 50;          // 0-100, 50 is the voice's natural pitch
  int speed_increase = 1;  // 1, 2 or 4
  TextEncoding encoding = TextEncoding::Gb2312;
};

// A level from 0 to 100: a decimal integer is clamped into range; anything
// else (empty, "abc", "5x") gives 50.
int parse_level(std::string_view value) noexcept;

// "1", "2" or "4"; anything else gives 1.
int parse_speed_increase(std::string_view value) noexcept;

// Case-insensitive GB2312, GBK, BIG5, UNICODE (UTF-16LE), GB18030, UTF8
// ("UTF-8" too). Empty gives GB2312; an unknown name gives UTF-8, the
// encoding that decodes plain ASCII and skips what it cannot read.
TextEncoding parse_encoding(std::string_view value) noexcept;

// Reads the keys voice_name, speed, volume, pitch, speed_increase and
// text_encoding; other keys and pairs without "=" are ignored, and a key
// given twice keeps its last value.
SessionParams parse_session_params(std::string_view text) noexcept;

}  // namespace vemora::speech

#endif
