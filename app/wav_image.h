#pragma once
// WAV images of 16-bit mono PCM at 16000 samples per second: a 44-byte
// RIFF/WAVE header written field by field, little-endian, then the samples.
// Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vemora::app {

inline constexpr uint32_t kCueSampleRate = 16000;
inline constexpr std::size_t kWavHeaderSize = 44;

// The header followed by `pcm` (16-bit signed little-endian mono samples).
std::vector<std::byte> makeWavImage(std::span<const std::byte> pcm);

// The standard click: a few milliseconds of a quickly decaying tone.
std::vector<std::byte> makeClickWavImage();

}  // namespace vemora::app
