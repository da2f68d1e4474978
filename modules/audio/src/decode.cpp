#include "decode.h"

#include <sndfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

namespace vemora::audio {
namespace {

// Decoding stops here: a small forged header must not make us fill memory.
constexpr uint64_t maxDecodedSamples = uint64_t{1} << 28;  // 512 MiB of 16-bit samples
constexpr int maxChannels = 32;
constexpr int minRate = 1000;
constexpr int maxRate = 768000;

struct MemoryReader {
  std::span<const std::byte> image;
  sf_count_t position = 0;
};

sf_count_t readerLength(void* user) { return static_cast<sf_count_t>(static_cast<MemoryReader*>(user)->image.size()); }

sf_count_t readerSeek(sf_count_t offset, int whence, void* user) {
  auto& reader = *static_cast<MemoryReader*>(user);
  sf_count_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = reader.position;
      break;
    case SEEK_END:
      base = static_cast<sf_count_t>(reader.image.size());
      break;
    default:
      return -1;
  }
  if (base + offset < 0) return -1;
  reader.position = base + offset;
  return reader.position;
}

sf_count_t readerRead(void* destination, sf_count_t count, void* user) {
  auto& reader = *static_cast<MemoryReader*>(user);
  const auto size = static_cast<sf_count_t>(reader.image.size());
  if (count <= 0 || reader.position >= size) return 0;
  const sf_count_t n = std::min(count, size - reader.position);
  std::memcpy(destination, reader.image.data() + reader.position, static_cast<size_t>(n));
  reader.position += n;
  return n;
}

sf_count_t readerWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t readerTell(void* user) { return static_cast<MemoryReader*>(user)->position; }

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

std::optional<Pcm> decodeImage(std::span<const std::byte> image) {
  if (image.empty()) return std::nullopt;
  SF_VIRTUAL_IO io{readerLength, readerSeek, readerRead, readerWrite, readerTell};
  MemoryReader reader{image};
  SF_INFO info{};
  SndfilePtr file(sf_open_virtual(&io, SFM_READ, &info, &reader));
  if (!file || info.channels < 1 || info.channels > maxChannels || info.samplerate < minRate ||
      info.samplerate > maxRate)
    return std::nullopt;

  Pcm pcm;
  pcm.rate = static_cast<uint32_t>(info.samplerate);
  pcm.channels = static_cast<uint32_t>(info.channels);
  // Read in blocks until the decoder runs dry: the frame count in a header
  // may be missing or wrong (truncated files, streamed MP3).
  constexpr sf_count_t blockFrames = 8192;
  std::vector<int16_t> block(static_cast<size_t>(blockFrames) * pcm.channels);
  for (;;) {
    const sf_count_t got = sf_readf_short(file.get(), block.data(), blockFrames);
    if (got <= 0) break;
    const auto count = static_cast<size_t>(got) * pcm.channels;
    if (pcm.samples.size() + count > maxDecodedSamples) return std::nullopt;
    pcm.samples.insert(pcm.samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
  }
  if (pcm.samples.empty()) return std::nullopt;
  return pcm;
}

std::optional<std::vector<std::byte>> readFileRegion(const char* path, uint64_t offset, uint64_t length) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  std::error_code error;
  // Only regular files: a FIFO or device would never end.
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const auto size = std::filesystem::file_size(path, error);
  if (error || offset >= size) return std::nullopt;
  const uint64_t available = size - offset;
  const uint64_t wanted = length == 0 ? available : std::min(length, available);

  FilePtr file(std::fopen(path, "rb"));
  if (!file || fseeko(file.get(), static_cast<off_t>(offset), SEEK_SET) != 0) return std::nullopt;
  std::vector<std::byte> bytes(static_cast<size_t>(wanted));
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  bytes.resize(got);
  if (bytes.empty()) return std::nullopt;
  return bytes;
}

}  // namespace vemora::audio
