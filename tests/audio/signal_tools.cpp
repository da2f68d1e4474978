#include "signal_tools.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>

#include "support/temp_dir.h"

namespace vemora::testing {

std::vector<std::byte> encodeTones(std::span<const ToneSegment> segments, int rate, int channels, int format) {
  std::vector<short> samples;
  double phase = 0.0;
  for (const auto& segment : segments) {
    const auto frames = static_cast<size_t>(std::lround(segment.seconds * rate));
    for (size_t i = 0; i < frames; ++i) {
      const auto value = static_cast<short>(std::lround(segment.amplitude * 32767.0 * std::sin(phase)));
      phase += 2.0 * std::numbers::pi * segment.frequency / rate;
      for (int c = 0; c < channels; ++c) samples.push_back(value);
    }
  }
  TempDir dir;
  const auto path = dir / "tones";
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) throw std::runtime_error(std::string("sf_open for writing: ") + sf_strerror(nullptr));
  const auto frames = static_cast<sf_count_t>(samples.size() / static_cast<size_t>(channels));
  const sf_count_t written = sf_writef_short(file, samples.data(), frames);
  sf_close(file);
  if (written != frames) throw std::runtime_error("short write of test tones");
  return readBytes(path);
}

void writeBytes(const std::filesystem::path& path, std::span<const std::byte> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::byte> readBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  for (size_t i = 0; i < chars.size(); ++i) bytes[i] = static_cast<std::byte>(chars[i]);
  return bytes;
}

std::vector<float> leftChannel(std::span<const std::byte> stereo16) {
  std::vector<float> left;
  left.reserve(stereo16.size() / 4);
  for (size_t i = 0; i + 3 < stereo16.size(); i += 4) {
    const auto low = std::to_integer<uint16_t>(stereo16[i]);
    const auto high = std::to_integer<uint16_t>(stereo16[i + 1]);
    const auto sample = static_cast<int16_t>(static_cast<uint16_t>(low | (high << 8)));
    left.push_back(static_cast<float>(sample) / 32768.0f);
  }
  return left;
}

Range soundingRange(std::span<const float> samples, float threshold) {
  Range range;
  for (size_t i = 0; i < samples.size(); ++i) {
    if (std::fabs(samples[i]) > threshold) {
      if (range.end == 0) range.begin = i;
      range.end = i + 1;
    }
  }
  return range;
}

double zeroCrossingFrequency(std::span<const float> samples, double rate) {
  constexpr float hysteresis = 0.01f;
  size_t rising = 0;
  bool below = true;
  for (const float sample : samples) {
    if (below && sample > hysteresis) {
      ++rising;
      below = false;
    } else if (!below && sample < -hysteresis) {
      below = true;
    }
  }
  return samples.empty() ? 0.0 : static_cast<double>(rising) * rate / static_cast<double>(samples.size());
}

double toneAmplitude(std::span<const float> samples, double rate, double frequency) {
  if (samples.empty()) return 0.0;
  const double coefficient = 2.0 * std::cos(2.0 * std::numbers::pi * frequency / rate);
  double previous = 0.0;
  double beforePrevious = 0.0;
  for (const float sample : samples) {
    const double current = sample + coefficient * previous - beforePrevious;
    beforePrevious = previous;
    previous = current;
  }
  const double power = previous * previous + beforePrevious * beforePrevious - coefficient * previous * beforePrevious;
  return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(samples.size());
}

}  // namespace vemora::testing
