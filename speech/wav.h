#pragma once
// The WAV container of raw speech audio: a fixed 44-byte header describing
// 16-bit mono PCM at 16000 samples per second, then the audio unchanged.
// Pure functions; any thread.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vemora {

inline constexpr std::size_t kWavHeaderSize = 44;

// The most audio the 44-byte header can describe: its RIFF size field
// (dataBytes + 36) has 32 bits.
inline constexpr std::uint64_t kWavMostDataBytes = std::uint64_t{UINT32_MAX} - 36;

// Whether audio of `dataBytes` bytes can be described by the header (at
// most kWavMostDataBytes).
bool WavSizeFits(std::uint64_t dataBytes);

// The header ToWav puts before `dataBytes` bytes of audio: exactly those 44
// bytes while the size fits (see WavSizeFits). Longer audio gets an RF64
// header (80 bytes: the same format chunk, its sizes in a "ds64" chunk), so
// a speech of any length is saved with a correct header.
std::vector<std::byte> WavHeader(std::uint64_t dataBytes);
// The RF64 header of `dataBytes` bytes, whatever their length.
std::vector<std::byte> Rf64Header(std::uint64_t dataBytes);

// The WAV image of `audio`. Throws std::length_error when the audio is too
// long for the header (see WavSizeFits) rather than writing a wrong size.
std::vector<std::byte> ToWav(std::span<const std::byte> audio);

}  // namespace vemora
