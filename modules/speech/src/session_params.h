// Reading of the session parameter text: comma-separated key=value pairs.
// Nothing in it is trusted; every value that cannot be used falls back to a
// default, so parsing never fails.
#ifndef VEMORA_SPEECH_SESSION_PARAMS_H
#define VEMORA_SPEECH_SESSION_PARAMS_H

#include <string_view>

#include "reading/normaliser.h"
#include "voices.h"

namespace vemora::speech {

// Encodings the sentence bytes may be in (the text_encoding parameter), in
// the order of their names in text/text_encodings.h.
enum class TextEncoding { Gb2312, Gbk, Big5, Utf16le, Gb18030, Utf8 };

struct SessionParams {
  const EngineVoiceInfo* voice = &kEngineVoices.front();
  int speed = 50;         // 0-100, 50 is the engine's natural rate
  int volume = 50;        // 0-100, a gain: 100 is the voice's loudest without clipping
  int pitch = 50;         // 0-100, 50 is the voice's natural pitch
  int speedIncrease = 1;  // 1, 2 or 4
  TextEncoding encoding = TextEncoding::Gb2312;
  reading::NumberOptions numbers;  // rdn and rcn: how digits are read
  int process = -1;                // process=K: always synthesis process K (modulo their number)
  bool lowPriority = false;        // priority=low: behind every other session
};

// A level from 0 to 100: a decimal integer is clamped into range; anything
// else (empty, "abc", "5x") gives 50.
int parseLevel(std::string_view value) noexcept;

// "1", "2" or "4"; anything else gives 1.
int parseSpeedIncrease(std::string_view value) noexcept;

// One of the names of text/text_encodings.h in any letter case ("UTF-8"
// too; "UNICODE" is UTF-16LE). Empty gives GB2312; an unknown name gives
// UTF-8, the encoding that decodes plain ASCII and skips what it cannot read.
TextEncoding parseEncoding(std::string_view value) noexcept;

// Reads the keys voice_name, speed, volume, pitch, speed_increase,
// text_encoding, rdn, rcn, process (a decimal number, else none) and priority
// ("low", else normal); other keys and pairs without "=" are ignored, and a key
// given twice keeps its last value.
SessionParams parseSessionParams(std::string_view text) noexcept;

}  // namespace vemora::speech

#endif
