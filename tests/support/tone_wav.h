#pragma once
// A 440 Hz tone of 16 kHz mono 16-bit samples as a WAV image, for endpoints
// that answer with audio.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "speech/wav.h"

namespace vemora::testing {

inline std::string toneWav(int sampleCount, int amplitude) {
  std::vector<std::byte> pcm;
  for (int i = 0; i < sampleCount; ++i) {
    const auto sample = static_cast<int16_t>(amplitude * std::sin(2 * 3.14159265 * 440 * i / 16000.0));
    pcm.push_back(static_cast<std::byte>(sample & 0xFF));
    pcm.push_back(static_cast<std::byte>((sample >> 8) & 0xFF));
  }
  const std::vector<std::byte> wav = ToWav(pcm);
  return {reinterpret_cast<const char*>(wav.data()), wav.size()};
}

}  // namespace vemora::testing
