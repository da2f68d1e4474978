// Test signals written with libsndfile, and the measurements the audio
// tests make on what the device wrote.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace vemora::testing {

// A stretch of sine at `frequency` Hz (0 gives silence) and `amplitude`
// of full scale.
struct ToneSegment {
  double frequency;
  double seconds;
  double amplitude = 0.5;
};

// Encodes the segments, phase-continuous, with libsndfile in `format`
// (SF_FORMAT_WAV | SF_FORMAT_PCM_16, ...) at `rate`, the same tone in every
// channel, and returns the file's bytes.
std::vector<std::byte> encodeTones(std::span<const ToneSegment> segments, int rate, int channels, int format);

void writeBytes(const std::filesystem::path& path, std::span<const std::byte> bytes);
std::vector<std::byte> readBytes(const std::filesystem::path& path);

// The left channel of interleaved stereo 16-bit output, in full-scale units.
std::vector<float> leftChannel(std::span<const std::byte> stereo16);

// First and one-past-last sample louder than `threshold`; equal when silent.
struct Range {
  size_t begin = 0;
  size_t end = 0;
  [[nodiscard]] size_t size() const { return end - begin; }
};
Range soundingRange(std::span<const float> samples, float threshold = 0.02f);

// Frequency from the count of rising zero crossings, with a little
// hysteresis so noise near zero does not count.
double zeroCrossingFrequency(std::span<const float> samples, double rate);

// Amplitude of the `frequency` component (Goertzel), in full-scale units.
double toneAmplitude(std::span<const float> samples, double rate, double frequency);

}  // namespace vemora::testing
