// Audio_SetConfig: the library's settings.
#include <chrono>

#include "fetch.h"
#include "vemora_audio.h"

// Any thread.
extern "C" int Audio_SetConfig(uint32_t option, uint32_t value) {
  // The value is taken as milliseconds. 0 is passed on as zero milliseconds, and the setters
  // receive it unchanged.
  const std::chrono::milliseconds milliseconds(value);
  switch (option) {
    case AUDIO_CONFIG_NET_CONNECT_TIMEOUT:
      vemora::audio::setConnectTimeout(milliseconds);
      return 1;
    case AUDIO_CONFIG_NET_TIMEOUT:
      vemora::audio::setTotalTimeout(milliseconds);
      return 1;
    default:
      return 0;
  }
}
