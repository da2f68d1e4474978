// The audio module's decoding of file and memory images: arbitrary bytes
// give nothing or bounded audio with a sane rate and channel count, the
// same from memory as from a file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "decode.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::uint32_t kDeviceRate = 44100;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using vemora::audio::Pcm;
  const std::span<const std::byte> image(reinterpret_cast<const std::byte*>(data), size);
  const std::optional<Pcm> fromMemory = vemora::audio::decodeImage(image, kDeviceRate);
  if (fromMemory) {
    check(fromMemory->rate > 0);
    check(fromMemory->channels > 0);
    check(fromMemory->samples.size() % fromMemory->channels == 0);
    check(fromMemory->samples.size() <= vemora::audio::maxStreamSamples);
  }

  // The same bytes as a file; the file form reads as it decodes.
  const int fd = ::memfd_create("image", 0);
  check(fd >= 0);
  check(::write(fd, data, size) == static_cast<ssize_t>(size));
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  const std::optional<Pcm> fromFile = vemora::audio::decodeFile(path.c_str(), 0, 0, kDeviceRate);
  ::close(fd);
  check(fromFile.has_value() == fromMemory.has_value());
  if (fromFile) {
    check(fromFile->rate == fromMemory->rate && fromFile->channels == fromMemory->channels);
    check(fromFile->samples == fromMemory->samples);
  }
  return 0;
}
