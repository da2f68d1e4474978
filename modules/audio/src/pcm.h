// Decoded audio as every part of the module passes it around.
#pragma once

#include <cstdint>
#include <vector>

namespace vemora::audio {

// Interleaved signed 16-bit samples with their rate and channel count.
struct Pcm {
  std::vector<int16_t> samples;
  uint32_t rate = 0;
  uint32_t channels = 0;

  [[nodiscard]] uint64_t frames() const { return channels == 0 ? 0 : samples.size() / channels; }
};

}  // namespace vemora::audio
