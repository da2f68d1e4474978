// Turning encoded audio images (WAV, FLAC, Ogg, MP3 ...) into 16-bit PCM.
#pragma once

#include "pcm.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vemora::audio {

// A stream is held whole in memory, decoded and again at the device rate;
// neither form may hold more samples than this (512 MiB of 16-bit samples,
// about 50 minutes of 44.1 kHz stereo). A small forged or highly compressed
// file must not make us fill memory.
inline constexpr uint64_t maxStreamSamples = uint64_t{1} << 28;

// Decodes a whole image for playing at `deviceRate`. Empty when it is not
// audio libsndfile can read, holds no frames, or would be larger than
// maxStreamSamples either as decoded or once brought to `deviceRate`. Any
// thread; the image is only read during the call.
std::optional<Pcm> decodeImage(std::span<const std::byte> image, uint32_t deviceRate);

// The same for the bytes [offset, offset + length) of a regular file, length
// 0 meaning to its end. The file is read as the decoder asks, never more of
// it than decoding needs. Empty also when the file cannot be read or offset
// lies past its end.
std::optional<Pcm> decodeFile(const char* path, uint64_t offset, uint64_t length, uint32_t deviceRate);

// The most frames of a `sourceRate` stream of `channels` that stay within
// maxStreamSamples both as decoded and at `deviceRate` (resampling adds a
// few frames of filter tail; see resample.cpp).
uint64_t maxSourceFrames(uint32_t sourceRate, uint32_t channels, uint32_t deviceRate);

}  // namespace vemora::audio
