// The mixer: sums every sounding stream into the device's stereo buffer.
#pragma once

#include <cstddef>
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

// Keeps the mix within full scale. Streams that overlap (a prompt or a cue
// over speech) may add up past it: the gain of a block whose loudest sample
// would pass full scale drops, from the block's start, to what that sample
// needs, and comes back to 1 over about `releaseSeconds`, so every stream is
// turned down together, its waveform whole, instead of clipped. Below full
// scale it does nothing.
class MixLimiter {
 public:
  explicit MixLimiter(uint32_t rate = 44100, double releaseSeconds = 0.05);
  // The gain for a block of `frames` frames whose loudest sample is `peak`
  // (full scale 1.0).
  float gainForBlock(float peak, size_t frames);
  // The highest level let through: the largest 16-bit sample.
  static constexpr float kCeiling = 32767.0f / 32768.0f;

 private:
  float gain_ = 1.0f;
  double keptPerFrame_;  // of the gain's distance below 1, what a frame keeps
};

// Writes the stereo mix as 16-bit samples at the master volume, through
// `limiter`, so nothing clips. `out` has the size of `mix`.
void renderMix(std::span<const float> mix, float volume, std::span<int16_t> out, MixLimiter& limiter);

}  // namespace vemora::audio
