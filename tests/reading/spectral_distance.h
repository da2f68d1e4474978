// How far apart two utterances sound: log energies in mel-spaced bands per
// 25 ms frame, each band's mean over the utterance taken away (so level and
// recording differences do not count), compared frame by frame along the
// best time alignment (dynamic time warping). Each signal is analysed at its
// own sample rate, so audio at 16 kHz and at eSpeak's 22.05 kHz compare.
#ifndef VEMORA_TESTS_READING_SPECTRAL_DISTANCE_H
#define VEMORA_TESTS_READING_SPECTRAL_DISTANCE_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace reading_test {

using Frames = std::vector<std::vector<double>>;

inline Frames bandEnergies(const std::vector<std::int16_t>& samples, int rate, int bands = 24) {
  const auto frame = static_cast<std::size_t>(rate * 0.025);
  const auto hop = static_cast<std::size_t>(rate * 0.010);
  const std::size_t bins = frame / 2;
  const auto mel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
  const double top = mel(7000.0);
  const double bottom = mel(100.0);
  std::vector<std::size_t> bandOf(bins, static_cast<std::size_t>(bands));
  for (std::size_t k = 1; k < bins; ++k) {
    const double hz = static_cast<double>(k) * rate / static_cast<double>(frame);
    const double position = (mel(hz) - bottom) / (top - bottom);
    if (position >= 0.0 && position < 1.0) bandOf[k] = static_cast<std::size_t>(position * bands);
  }
  // Only frames with sound: the pauses at either end say nothing of what was said.
  double peak = 0.0;
  for (const std::int16_t s : samples) peak = std::max(peak, std::abs(static_cast<double>(s)));
  Frames frames;
  std::vector<double> window(frame);
  for (std::size_t i = 0; i < frame; ++i)
    window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(frame));
  for (std::size_t start = 0; start + frame <= samples.size(); start += hop) {
    double loudest = 0.0;
    for (std::size_t i = 0; i < frame; ++i)
      loudest = std::max(loudest, std::abs(static_cast<double>(samples[start + i])));
    if (loudest < 0.05 * peak) continue;
    std::vector<double> energy(static_cast<std::size_t>(bands) + 1, 1e-3);
    for (std::size_t k = 1; k < bins; ++k) {
      double re = 0.0;
      double im = 0.0;
      const double step = 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(frame);
      for (std::size_t i = 0; i < frame; ++i) {
        const double x = samples[start + i] * window[i];
        re += x * std::cos(step * static_cast<double>(i));
        im -= x * std::sin(step * static_cast<double>(i));
      }
      energy[bandOf[k]] += re * re + im * im;
    }
    energy.pop_back();  // the bins outside 100-7000 Hz
    for (double& e : energy) e = std::log(e);
    frames.push_back(std::move(energy));
  }
  if (frames.empty()) return frames;
  for (std::size_t b = 0; b < frames.front().size(); ++b) {
    double mean = 0.0;
    for (const auto& f : frames) mean += f[b];
    mean /= static_cast<double>(frames.size());
    for (auto& f : frames) f[b] -= mean;
  }
  return frames;
}

// Mean frame distance along the best alignment of the two frame sequences.
inline double warpedDistance(const Frames& a, const Frames& b) {
  if (a.empty() || b.empty()) return std::numeric_limits<double>::infinity();
  const auto distance = [](const std::vector<double>& x, const std::vector<double>& y) {
    double sum = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) sum += (x[i] - y[i]) * (x[i] - y[i]);
    return std::sqrt(sum);
  };
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> previous(m + 1, kInf);
  std::vector<double> current(m + 1, kInf);
  std::vector<std::size_t> previousSteps(m + 1, 0);
  std::vector<std::size_t> currentSteps(m + 1, 0);
  previous[0] = 0.0;
  for (std::size_t i = 1; i <= n; ++i) {
    current.assign(m + 1, kInf);
    for (std::size_t j = 1; j <= m; ++j) {
      double best = previous[j - 1];
      std::size_t steps = previousSteps[j - 1];
      if (previous[j] < best) {
        best = previous[j];
        steps = previousSteps[j];
      }
      if (current[j - 1] < best) {
        best = current[j - 1];
        steps = currentSteps[j - 1];
      }
      current[j] = best + distance(a[i - 1], b[j - 1]);
      currentSteps[j] = steps + 1;
    }
    std::swap(previous, current);
    std::swap(previousSteps, currentSteps);
  }
  return previous[m] / static_cast<double>(previousSteps[m]);
}

inline double soundDistance(const std::vector<std::int16_t>& a, int rateA, const std::vector<std::int16_t>& b,
                            int rateB) {
  return warpedDistance(bandEnergies(a, rateA), bandEnergies(b, rateB));
}

}  // namespace reading_test

#endif
