#include "decode.h"

#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace vemora::audio {
namespace {

constexpr int maxChannels = 32;
constexpr int minRate = 1000;
constexpr int maxRate = 768000;

// Encoded bytes in memory or a region of an open file, read as libsndfile
// asks, so a file is never read further than decoding goes.
struct Source {
  std::span<const std::byte> memory;  // when fd < 0
  int fd = -1;
  uint64_t base = 0;  // where the region starts in the file
  sf_count_t size = 0;
  sf_count_t position = 0;

  sf_count_t readAt(char* out, sf_count_t count) const {
    if (fd < 0) {
      std::memcpy(out, memory.data() + position, static_cast<size_t>(count));
      return count;
    }
    sf_count_t done = 0;
    while (done < count) {
      const ssize_t got = ::pread(fd, out + done, static_cast<size_t>(count - done),
                                  static_cast<off_t>(base + static_cast<uint64_t>(position + done)));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += got;
    }
    return done;
  }
};

sf_count_t sourceLength(void* user) { return static_cast<Source*>(user)->size; }

sf_count_t sourceSeek(sf_count_t offset, int whence, void* user) {
  auto& source = *static_cast<Source*>(user);
  sf_count_t base = 0;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = source.position;
      break;
    case SEEK_END:
      base = source.size;
      break;
    default:
      return -1;
  }
  if (base + offset < 0) return -1;
  source.position = base + offset;
  return source.position;
}

sf_count_t sourceRead(void* destination, sf_count_t count, void* user) {
  auto& source = *static_cast<Source*>(user);
  if (count <= 0 || source.position >= source.size) return 0;
  const sf_count_t done =
      source.readAt(static_cast<char*>(destination), std::min(count, source.size - source.position));
  source.position += done;
  return done;
}

sf_count_t sourceWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t sourceTell(void* user) { return static_cast<Source*>(user)->position; }

// Owns one open file descriptor.
struct FileDescriptor {
  int fd;
  explicit FileDescriptor(int descriptor) : fd(descriptor) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

struct SndfileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfilePtr = std::unique_ptr<SNDFILE, SndfileCloser>;

// Reads the whole stream in `source`, refusing it at the first frame past
// what one stream may hold.
std::optional<Pcm> decode(Source source, uint32_t deviceRate) {
  SF_VIRTUAL_IO io{sourceLength, sourceSeek, sourceRead, sourceWrite, sourceTell};
  SF_INFO info{};
  SndfilePtr file(sf_open_virtual(&io, SFM_READ, &info, &source));
  if (!file || info.channels < 1 || info.channels > maxChannels || info.samplerate < minRate ||
      info.samplerate > maxRate)
    return std::nullopt;

  Pcm pcm;
  pcm.rate = static_cast<uint32_t>(info.samplerate);
  pcm.channels = static_cast<uint32_t>(info.channels);
  const uint64_t maxSamples = maxSourceFrames(pcm.rate, pcm.channels, deviceRate) * pcm.channels;
  // Read in blocks until the decoder runs dry: the frame count in a header
  // may be missing or wrong (truncated files, streamed MP3).
  constexpr sf_count_t blockFrames = 8192;
  std::vector<int16_t> block(static_cast<size_t>(blockFrames) * pcm.channels);
  for (;;) {
    const sf_count_t got = sf_readf_short(file.get(), block.data(), blockFrames);
    if (got <= 0) break;
    const auto count = static_cast<size_t>(got) * pcm.channels;
    if (pcm.samples.size() + count > maxSamples) return std::nullopt;
    pcm.samples.insert(pcm.samples.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(count));
  }
  if (pcm.samples.empty()) return std::nullopt;
  return pcm;
}

}  // namespace

uint64_t maxSourceFrames(uint32_t sourceRate, uint32_t channels, uint32_t deviceRate) {
  if (sourceRate == 0 || channels == 0 || deviceRate == 0) return 0;
  constexpr uint64_t tailFrames = 16;  // the resampler's room for rounding
  const uint64_t heldFrames = maxStreamSamples / channels;
  if (heldFrames <= tailFrames) return 0;
  if (deviceRate <= sourceRate) return heldFrames;
  // Brought to the device rate, F frames become about F * deviceRate / sourceRate.
  return (heldFrames - tailFrames) * sourceRate / deviceRate;
}

std::optional<Pcm> decodeImage(std::span<const std::byte> image, uint32_t deviceRate) {
  if (image.empty()) return std::nullopt;
  return decode(Source{.memory = image, .size = static_cast<sf_count_t>(image.size())}, deviceRate);
}

std::optional<Pcm> decodeFile(const char* path, uint64_t offset, uint64_t length, uint32_t deviceRate) {
  if (path == nullptr || *path == '\0') return std::nullopt;
  // Not blocking, so that opening a FIFO returns at once to be refused.
  const FileDescriptor file(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.fd < 0) return std::nullopt;
  struct stat status {};
  // Only regular files: a FIFO or device would never end.
  if (::fstat(file.fd, &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  const auto size = static_cast<uint64_t>(status.st_size);
  if (offset >= size) return std::nullopt;
  const uint64_t available = size - offset;
  const uint64_t wanted = length == 0 ? available : std::min(length, available);
  return decode(Source{.memory = {}, .fd = file.fd, .base = offset, .size = static_cast<sf_count_t>(wanted)},
                deviceRate);
}

}  // namespace vemora::audio
