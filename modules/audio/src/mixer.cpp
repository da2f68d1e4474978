#include "mixer.h"

#include <algorithm>
#include <cmath>

namespace vemora::audio {

namespace {
constexpr float sampleScale = 1.0f / 32768.0f;
}

void mixVoice(Voice& voice, std::span<float> mix) {
  if (voice.channels == 0 || voice.cursor >= voice.frames) return;
  const uint64_t wanted = mix.size() / mixChannels;
  const uint64_t count = std::min(wanted, voice.frames - voice.cursor);
  const int16_t* in = voice.samples + voice.cursor * voice.channels;
  float* out = mix.data();
  if (voice.channels == 1) {
    for (uint64_t i = 0; i < count; ++i) {
      const float sample = static_cast<float>(in[i]) * sampleScale;
      out[2 * i] += sample;
      out[2 * i + 1] += sample;
    }
  } else {
    const uint32_t stride = voice.channels;
    for (uint64_t i = 0; i < count; ++i) {
      out[2 * i] += static_cast<float>(in[i * stride]) * sampleScale;
      out[2 * i + 1] += static_cast<float>(in[i * stride + 1]) * sampleScale;
    }
  }
  voice.cursor += count;
}

MixLimiter::MixLimiter(uint32_t rate, double releaseSeconds)
    : keptPerFrame_(std::exp(-1.0 / (releaseSeconds * std::max<uint32_t>(rate, 1)))) {}

float MixLimiter::gainForBlock(float peak, size_t frames) {
  gain_ = static_cast<float>(1.0 - (1.0 - gain_) * std::pow(keptPerFrame_, static_cast<double>(frames)));
  if (peak * gain_ > kCeiling) gain_ = kCeiling / peak;
  return gain_;
}

void renderMix(std::span<const float> mix, float volume, std::span<int16_t> out, MixLimiter& limiter) {
  const size_t count = std::min(mix.size(), out.size());
  float peak = 0.0f;
  for (size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(mix[i]));
  const float gain = volume * limiter.gainForBlock(peak * volume, count / mixChannels) * 32768.0f;
  for (size_t i = 0; i < count; ++i) {
    // The clamp only catches rounding; the limiter keeps the mix within it.
    const float scaled = std::clamp(mix[i] * gain, -32768.0f, 32767.0f);
    // Round half away from zero; plain arithmetic keeps the loop vectorised.
    out[i] = static_cast<int16_t>(scaled + std::copysign(0.5f, scaled));
  }
}

}  // namespace vemora::audio
