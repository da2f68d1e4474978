// How far apart two utterances sound: log energies in mel-spaced bands per
// 25 ms frame, each band's mean over the utterance taken away (so level and
// recording differences do not count), compared frame by frame along the
// best time alignment (dynamic time warping). Each signal is analysed at its
// own sample rate, so audio at 16 kHz and at eSpeak's 22.05 kHz compare.
// The spectra come from FFTW; analyse each signal once (bandEnergies) and
// compare the results (warpedDistance).
#ifndef VEMORA_TESTS_READING_SPECTRAL_DISTANCE_H
#define VEMORA_TESTS_READING_SPECTRAL_DISTANCE_H

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace reading_test {

using Frames = std::vector<std::vector<double>>;

// The power spectrum of one frame of a fixed length, by a real-input FFT.
class FramePower {
 public:
  explicit FramePower(std::size_t length)
      : length_(length),
        input_(fftw_alloc_real(length)),
        output_(fftw_alloc_complex(length / 2 + 1)),
        plan_(fftw_plan_dft_r2c_1d(static_cast<int>(length), input_.get(), output_.get(), FFTW_ESTIMATE)) {
    if (!input_ || !output_ || !plan_) throw std::runtime_error("FFTW could not plan a transform");
  }

  // The frame's samples go in here before power().
  double* input() { return input_.get(); }
  // |X[k]|² of bin k, for every bin 0 .. length/2.
  const std::vector<double>& power() {
    fftw_execute(plan_.get());
    power_.resize(length_ / 2 + 1);
    for (std::size_t k = 0; k < power_.size(); ++k)
      power_[k] = output_.get()[k][0] * output_.get()[k][0] + output_.get()[k][1] * output_.get()[k][1];
    return power_;
  }

 private:
  struct Free {
    void operator()(void* memory) const { fftw_free(memory); }
  };
  struct DestroyPlan {
    void operator()(fftw_plan plan) const { fftw_destroy_plan(plan); }
  };
  std::size_t length_;
  std::unique_ptr<double, Free> input_;
  std::unique_ptr<fftw_complex, Free> output_;
  std::unique_ptr<std::remove_pointer_t<fftw_plan>, DestroyPlan> plan_;
  std::vector<double> power_;
};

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
  FramePower spectrum(frame);
  for (std::size_t start = 0; start + frame <= samples.size(); start += hop) {
    double loudest = 0.0;
    for (std::size_t i = 0; i < frame; ++i)
      loudest = std::max(loudest, std::abs(static_cast<double>(samples[start + i])));
    if (loudest < 0.05 * peak) continue;
    for (std::size_t i = 0; i < frame; ++i) spectrum.input()[i] = samples[start + i] * window[i];
    const std::vector<double>& power = spectrum.power();
    std::vector<double> energy(static_cast<std::size_t>(bands) + 1, 1e-3);
    for (std::size_t k = 1; k < bins; ++k) energy[bandOf[k]] += power[k];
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

}  // namespace reading_test

#endif
