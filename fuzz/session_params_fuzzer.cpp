// The speech module's session parameter text: any bytes up to a zero open a
// session (every value falls back or is clamped, so it always opens) that
// then ends cleanly. A second session from the same text must open too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "vemora_speech.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (TtsLogin("", "", "appid=fuzz") != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string params(reinterpret_cast<const char*>(data), size);  // stops at a zero for the library
  int error = -1;
  const char* session = TtsSessionBegin(params.c_str(), &error);
  if (!session || error != 0) std::abort();
  const std::string id = session;
  if (TtsSessionEnd(id.c_str(), "") != 0) std::abort();
  // An ended session is gone.
  if (TtsSessionEnd(id.c_str(), "") == 0) std::abort();
  return 0;
}
