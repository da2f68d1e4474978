#pragma once
// What vemora-serve answers: a text-to-audio request (the parameters of
// GET /text2audio, or of a POST form) turned into a WAV image of the spoken
// text (16 kHz mono), or a status with a short reason.
//
// Threads: Answer may be called from several threads at once; the synthesis
// it is given decides how many are rendered side by side.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "app/serve/synthesis.h"

namespace vemora::serve {

// The longest text, in UTF-8 bytes after decoding, that one request may ask for.
inline constexpr std::size_t kMaxTextBytes = 8192;
// The largest request body (a POST form).
inline constexpr std::size_t kMaxBodyBytes = 64 * 1024;
// Bytes of audio a second (16-bit mono at 16 kHz).
inline constexpr std::size_t kAudioBytesPerSecond = 32000;
// The most audio one answer may carry unless told otherwise: five minutes,
// 9.6 MB, so that eight such answers being made fit well within 200 MB.
inline constexpr std::size_t kDefaultMaxAudioSeconds = 300;

// The most audio a text of `characters` characters can give at speed `spd`
// (0 to 15): a bound per character, decided before any synthesis. The
// wordiest characters measured (a digit before "%", said 百分之一; a digit
// before "℃") take about 0.45 s each at normal speed; the bound is 0.75 s,
// and it halves or doubles with the speech rate as the rate does.
std::size_t MostAudioBytes(std::size_t characters, int spd);

struct TextAudioRequest {
  std::optional<std::string> lan;   // "zh" or "en"; default zh
  std::optional<std::string> ie;    // "UTF-8", "GBK" (or "GB2312") or "GB18030" (any case); default UTF-8
  std::optional<std::string> text;  // required, in the encoding ie names
  std::optional<std::string> spd;   // speed 0 to 15, 5 normal
  std::optional<std::string> per;   // voice index 0 to 16
};

struct TextAudioAnswer {
  int status = 200;
  std::string contentType;  // "audio/wav", or "text/plain; charset=utf-8" with a reason
  std::string body;
  // Time spent waiting for a turn at the synthesis, and in our own (every
  // sentence rendered); zero when the request was refused before.
  std::chrono::microseconds waitedForSynthesis{0};
  std::chrono::microseconds synthesis{0};
};

class TextAudioService {
 public:
  // `synthesis` is started already, and outlives the service. An answer
  // carries at most `maxAudioBytes` of audio: a request whose text may give
  // more (see MostAudioBytes) is refused with 413 before any synthesis.
  explicit TextAudioService(Synthesis& synthesis,
                            std::size_t maxAudioBytes = kDefaultMaxAudioSeconds * kAudioBytesPerSecond)
      : synthesis_(synthesis), maxAudioBytes_(maxAudioBytes) {}

  // `cancellation` may end the request's synthesis from another thread: it
  // is then answered 503.
  TextAudioAnswer Answer(const TextAudioRequest& request, Cancellation& cancellation);
  TextAudioAnswer Answer(const TextAudioRequest& request);

 private:
  Synthesis& synthesis_;
  const std::size_t maxAudioBytes_;
};

}  // namespace vemora::serve
