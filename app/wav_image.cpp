#include "app/wav_image.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string_view>

namespace vemora::app {
namespace {

class LittleEndianWriter {
 public:
  explicit LittleEndianWriter(std::vector<std::byte>& out) : out_(out) {}
  void tag(std::string_view fourCc) {
    for (char c : fourCc) out_.push_back(static_cast<std::byte>(c));
  }
  void u16(uint16_t value) {
    out_.push_back(static_cast<std::byte>(value & 0xFFu));
    out_.push_back(static_cast<std::byte>(value >> 8));
  }
  void u32(uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<std::byte>((value >> shift) & 0xFFu));
  }

 private:
  std::vector<std::byte>& out_;
};

}  // namespace

std::vector<std::byte> makeWavImage(std::span<const std::byte> pcm) {
  constexpr uint16_t channels = 1;
  constexpr uint16_t bitsPerSample = 16;
  constexpr uint16_t frameSize = channels * bitsPerSample / 8;
  if (pcm.size() > std::numeric_limits<uint32_t>::max() - (kWavHeaderSize - 8)) {
    throw std::length_error("audio too long for a WAV image");
  }
  const auto dataSize = static_cast<uint32_t>(pcm.size());

  std::vector<std::byte> image;
  image.reserve(kWavHeaderSize + pcm.size());
  LittleEndianWriter w(image);
  w.tag("RIFF");
  w.u32(dataSize + static_cast<uint32_t>(kWavHeaderSize - 8));
  w.tag("WAVE");
  w.tag("fmt ");
  w.u32(16);  // size of the PCM format chunk
  w.u16(1);   // PCM
  w.u16(channels);
  w.u32(kCueSampleRate);
  w.u32(kCueSampleRate * frameSize);  // bytes per second
  w.u16(frameSize);
  w.u16(bitsPerSample);
  w.tag("data");
  w.u32(dataSize);
  image.insert(image.end(), pcm.begin(), pcm.end());
  return image;
}

std::vector<std::byte> makeClickWavImage() {
  // 12 ms of a 2 kHz tone that falls to about 1/400 of its start.
  constexpr int samples = static_cast<int>(kCueSampleRate) * 12 / 1000;
  constexpr double frequency = 2000.0;
  constexpr double decayPerSample = 6.0 / samples;
  std::vector<std::byte> pcm;
  pcm.reserve(samples * 2);
  for (int i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kCueSampleRate;
    const double value = 0.6 * std::exp(-decayPerSample * i) * std::sin(2.0 * std::numbers::pi * frequency * t);
    const auto sample = static_cast<int16_t>(std::lround(value * std::numeric_limits<int16_t>::max()));
    const auto bits = static_cast<uint16_t>(sample);
    pcm.push_back(static_cast<std::byte>(bits & 0xFFu));
    pcm.push_back(static_cast<std::byte>(bits >> 8));
  }
  return makeWavImage(pcm);
}

}  // namespace vemora::app
