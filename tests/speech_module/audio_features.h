// Small measurements of 16 kHz mono speech used to tell voices apart.
#ifndef VEMORA_TESTS_AUDIO_FEATURES_H
#define VEMORA_TESTS_AUDIO_FEATURES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace speech_test {

inline double rms(const std::vector<std::int16_t>& samples) {
  if (samples.empty()) return 0.0;
  double sum = 0.0;
  for (const std::int16_t s : samples) sum += static_cast<double>(s) * s;
  return std::sqrt(sum / static_cast<double>(samples.size()));
}

// Median fundamental frequency in Hz over the voiced frames, by normalised
// autocorrelation of 40 ms frames, searching 60-600 Hz; 0 when no frame is voiced.
inline double median_pitch(const std::vector<std::int16_t>& samples, int rate = 16000) {
  const std::size_t frame = static_cast<std::size_t>(rate) / 25;
  const std::size_t min_lag = static_cast<std::size_t>(rate / 600);
  const std::size_t max_lag = static_cast<std::size_t>(rate / 60);
  const double loudness_floor = 0.1 * rms(samples);
  std::vector<double> pitches;
  for (std::size_t start = 0; start + frame + max_lag <= samples.size(); start += frame / 2) {
    double energy = 0.0;
    for (std::size_t i = 0; i < frame; ++i) energy += static_cast<double>(samples[start + i]) * samples[start + i];
    if (std::sqrt(energy / static_cast<double>(frame)) < loudness_floor || energy <= 0.0) continue;
    std::vector<double> scores(max_lag + 2, 0.0);
    std::size_t best_lag = 0;
    for (std::size_t lag = min_lag - 1; lag <= max_lag + 1; ++lag) {
      double cross = 0.0;
      double shifted = 0.0;
      for (std::size_t i = 0; i < frame && start + i + lag < samples.size(); ++i) {
        cross += static_cast<double>(samples[start + i]) * samples[start + i + lag];
        shifted += static_cast<double>(samples[start + i + lag]) * samples[start + i + lag];
      }
      scores[lag] = shifted > 0.0 ? cross / std::sqrt(energy * shifted) : 0.0;
      if (lag >= min_lag && lag <= max_lag && (best_lag == 0 || scores[lag] > scores[best_lag])) best_lag = lag;
    }
    if (best_lag == 0 || scores[best_lag] <= 0.6) continue;
    // A parabola through the peak and its neighbours finds the lag between samples.
    const double left = scores[best_lag - 1];
    const double mid = scores[best_lag];
    const double right = scores[best_lag + 1];
    const double curvature = left - 2.0 * mid + right;
    const double offset = curvature < 0.0 ? 0.5 * (left - right) / curvature : 0.0;
    pitches.push_back(static_cast<double>(rate) / (static_cast<double>(best_lag) + offset));
  }
  if (pitches.empty()) return 0.0;
  std::nth_element(pitches.begin(), pitches.begin() + static_cast<std::ptrdiff_t>(pitches.size() / 2), pitches.end());
  return pitches[pitches.size() / 2];
}

// Rate of sign changes per second: higher for brighter, noisier timbres.
inline double zero_crossings_per_second(const std::vector<std::int16_t>& samples, int rate = 16000) {
  if (samples.size() < 2) return 0.0;
  std::size_t crossings = 0;
  for (std::size_t i = 1; i < samples.size(); ++i)
    if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
  return static_cast<double>(crossings) * rate / static_cast<double>(samples.size());
}

// Loudness of each 10 ms frame: the outline of what was said, which stays
// put while eSpeak's small random variation changes the waveform itself.
inline std::vector<double> envelope(const std::vector<std::int16_t>& samples, std::size_t frame = 160) {
  std::vector<double> outline;
  for (std::size_t start = 0; start + frame <= samples.size(); start += frame) {
    double energy = 0.0;
    for (std::size_t i = start; i < start + frame; ++i) energy += static_cast<double>(samples[i]) * samples[i];
    outline.push_back(std::sqrt(energy / static_cast<double>(frame)));
  }
  return outline;
}

// Pearson correlation of two loudness outlines over their common length:
// near 1 for the same sentence, low for different sentences.
inline double outline_similarity(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  const std::vector<double> x = envelope(a);
  const std::vector<double> y = envelope(b);
  const std::size_t n = std::min(x.size(), y.size());
  if (n < 2) return 0.0;
  double mean_x = 0.0;
  double mean_y = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    mean_x += x[i];
    mean_y += y[i];
  }
  mean_x /= static_cast<double>(n);
  mean_y /= static_cast<double>(n);
  double cross = 0.0;
  double var_x = 0.0;
  double var_y = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    cross += (x[i] - mean_x) * (y[i] - mean_y);
    var_x += (x[i] - mean_x) * (x[i] - mean_x);
    var_y += (y[i] - mean_y) * (y[i] - mean_y);
  }
  return var_x > 0.0 && var_y > 0.0 ? cross / std::sqrt(var_x * var_y) : 0.0;
}

// What tells one voice from another: loudness, pitch, brightness, length.
struct VoiceFeatures {
  double pitch;
  double zero_crossings;
  double loudness;
  double duration;
};

inline VoiceFeatures features_of(const std::vector<std::int16_t>& samples) {
  return {median_pitch(samples), zero_crossings_per_second(samples), rms(samples), static_cast<double>(samples.size())};
}

// Largest relative difference between two feature sets.
inline double feature_distance(const VoiceFeatures& a, const VoiceFeatures& b) {
  const auto relative = [](double x, double y) { return std::abs(x - y) / std::max({std::abs(x), std::abs(y), 1e-9}); };
  return std::max({relative(a.pitch, b.pitch), relative(a.zero_crossings, b.zero_crossings),
                   relative(a.loudness, b.loudness), relative(a.duration, b.duration)});
}

}  // namespace speech_test

#endif
