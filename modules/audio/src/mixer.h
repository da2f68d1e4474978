// The mixer: sums every sounding stream into the device's stereo buffer.
#pragma once

#include <cstdint>
#include <span>

namespace vemora::audio {

// The device always runs in this many channels; SDL adapts it to the card.
inline constexpr uint32_t mixChannels = 2;

// One stream as the mixer sees it: samples at the device rate and where
// playing has got to.
struct Voice {
  const int16_t* samples = nullptr;  // interleaved, `channels` per frame
  uint32_t channels = 0;
  uint64_t frames = 0;
  uint64_t cursor = 0;  // next frame to sound
};

// Adds the voice from its cursor into `mix` (interleaved stereo, full scale
// 1.0) and advances the cursor; a voice that reaches its end adds nothing
// more. Mono goes to both sides; of more channels the first two are used.
void mixVoice(Voice& voice, std::span<float> mix);

// Writes the stereo mix as 16-bit samples at the master volume, clipping at
// full scale. `out` has the size of `mix`.
void renderMix(std::span<const float> mix, float volume, std::span<int16_t> out);

}  // namespace vemora::audio
