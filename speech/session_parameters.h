#pragma once
// The session parameter text handed to the speech library when a synthesis
// session begins. Its layout is what the library reads: fifteen key=value
// pairs, always all of them, always in the same order. Pure functions; any
// thread.

#include <string>
#include <string_view>

#include "text/text_encodings.h"

namespace vemora {

// The optional arguments of a session. A member left alone counts as an
// empty text or 0, as the library expects from an argument not given. Every
// member has an initializer, so designated initializers may name any subset.
struct SessionOptions {
  std::string engineType{};
  int voiceIndex = 0;
  std::string speed{};
  std::string volume{};
  std::string pitch{};
  std::string resourcePath{};  // empty: kDefaultResourcePath
  std::string rdn{};
  std::string rcn{};
  std::string textEncoding{};  // empty: "GB2312"
  std::string sampleRate{};
  std::string backgroundSound{};
  std::string aue{};
  std::string ttp{};
  int speedIncrease = 0;
  std::string effect{};
  // Where the library renders the session; the library's defaults when left
  // alone, and then nothing is added to the fifteen pairs.
  int process = -1;          // >= 0: always synthesis process `process` (modulo their number)
  bool lowPriority = false;  // behind every other session, on one process at a lower priority
};

// Names "xiaoyan.jet" whatever voice is chosen, with one blank after the
// second "fo|"; the library reads it that way.
inline constexpr std::string_view kDefaultResourcePath = "fo|common.jet|0|1024;fo| xiaoyan.jet|0|1024";

// The voice_name of a voice index: 0 or less "xiaoyan" … 16 "john", 17 or
// more empty.
std::string_view VoiceName(int voiceIndex);

// The speed_increase value of the selector: 1 or less "1", 2 "2", 3 "4",
// 4 or more empty.
std::string_view SpeedIncreaseValue(int selector);

// The complete parameter text for `options`, then ",process=K" and
// ",priority=low" when they are set; values are neither escaped nor
// validated.
std::string SessionParameters(const SessionOptions& options);

}  // namespace vemora
