#pragma once
// Telling what was heard: loudness envelopes of the disk driver's recording
// and of sentences rendered again on their own, and where one sits in the
// other. Shared by the whole-run tests.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace vemora::app {
class MainWindow;
}

namespace vemora::testing {

constexpr double kDeviceRate = 44100;   // the disk driver's recording, 16-bit stereo
constexpr double kSpeechRate = 16000;   // rendered sentences, 16-bit mono
constexpr double kFrameSeconds = 0.01;  // envelope resolution

// Loudness per 10 ms.
std::vector<float> envelope(std::span<const float> samples, double rate);

// 16-bit little-endian mono PCM as samples in [-1, 1).
std::vector<float> speechSamples(const std::vector<std::byte>& pcm);

struct Match {
  std::size_t offset = 0;  // in envelope frames of `whole`
  double correlation = -1;
};

// Where `part` sits best in `whole` at or after `from`, by normalised
// correlation of the envelopes.
Match locate(const std::vector<float>& whole, const std::vector<float>& part, std::size_t from);

// The sentence as the window's current settings render it.
std::vector<std::byte> renderAsWindowWould(app::MainWindow& window, const std::string& sentence);

}  // namespace vemora::testing
