#include "speech/wav.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace vemora {

namespace {

constexpr std::uint32_t kSampleRate = 16000;
constexpr std::uint16_t kChannels = 1;
constexpr std::uint16_t kBitsPerSample = 16;
constexpr std::uint32_t kRiffSizeBeyondData = 36;

void putText(std::vector<std::byte>& out, std::string_view text) {
  for (char c : text) out.push_back(static_cast<std::byte>(c));
}

void putLittleEndian(std::vector<std::byte>& out, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out.push_back(static_cast<std::byte>((value >> (8 * i)) & 0xFFu));
}

void put16(std::vector<std::byte>& out, std::uint16_t value) { putLittleEndian(out, value, 2); }
void put32(std::vector<std::byte>& out, std::uint32_t value) { putLittleEndian(out, value, 4); }

}  // namespace

bool WavSizeFits(std::uint64_t dataBytes) { return dataBytes <= std::uint64_t{UINT32_MAX} - kRiffSizeBeyondData; }

std::vector<std::byte> ToWav(std::span<const std::byte> audio) {
  if (!WavSizeFits(audio.size())) {
    throw std::length_error("audio of " + std::to_string(audio.size()) +
                            " bytes is too long for a WAV header (at most " +
                            std::to_string(std::uint64_t{UINT32_MAX} - kRiffSizeBeyondData) + " bytes)");
  }
  const auto dataSize = static_cast<std::uint32_t>(audio.size());

  std::vector<std::byte> image;
  image.reserve(kWavHeaderSize + audio.size());
  putText(image, "RIFF");
  put32(image, dataSize + kRiffSizeBeyondData);
  putText(image, "WAVEfmt ");
  put32(image, 16);  // size of the format chunk
  put16(image, 1);   // PCM
  put16(image, kChannels);
  put32(image, kSampleRate);
  put32(image, kChannels * kSampleRate * kBitsPerSample / 8);  // bytes per second
  put16(image, 2);                                             // bytes per sample frame
  put16(image, kBitsPerSample);
  putText(image, "data");
  put32(image, dataSize);
  image.insert(image.end(), audio.begin(), audio.end());
  return image;
}

}  // namespace vemora
