// Turning encoded audio images (WAV, FLAC, Ogg, MP3 ...) into 16-bit PCM.
#pragma once

#include "pcm.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vemora::audio {

// Decodes a whole image. Empty when it is not audio libsndfile can read or
// holds no frames. Any thread; the image is only read during the call.
std::optional<Pcm> decodeImage(std::span<const std::byte> image);

// Reads the bytes [offset, offset + length) of a regular file; length 0 means
// to its end. Empty when the file cannot be read or offset lies past its end.
std::optional<std::vector<std::byte>> readFileRegion(const char* path, uint64_t offset, uint64_t length);

}  // namespace vemora::audio
