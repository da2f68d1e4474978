/*
 * Measures what was heard so whole-run tests can check timing. envelope turns samples into one
 * loudness value per 10 ms frame, speechSamples decodes rendered PCM to feed it, and locate slides
 * one envelope along another to find where a sentence begins. renderAsWindowWould renders a
 * sentence again with the window's current settings, giving the reference audio to locate.
 */
#include "heard_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "app/main_window.h"
#include "speech/speech_engine.h"
#include "test_environment.h"

namespace vemora::testing {

std::vector<float> envelope(std::span<const float> samples, double rate) {
  // Samples per frame, e.g. 44100 × 0.01 = 441; a trailing partial frame is dropped.
  const auto frame = static_cast<std::size_t>(rate * kFrameSeconds);
  std::vector<float> out;
  for (std::size_t at = 0; at + frame <= samples.size(); at += frame) {
    double sum = 0;
    for (std::size_t i = at; i < at + frame; ++i) sum += double(samples[i]) * samples[i];
    // Root mean square of the frame.
    out.push_back(static_cast<float>(std::sqrt(sum / double(frame))));
  }
  return out;
}

std::vector<float> speechSamples(const std::vector<std::byte>& pcm) {
  // An odd trailing byte is ignored.
  std::vector<float> out(pcm.size() / 2);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const auto bits =
        static_cast<uint16_t>(std::to_integer<uint16_t>(pcm[2 * i]) | (std::to_integer<uint16_t>(pcm[2 * i + 1]) << 8));
    // Reinterpreting as signed maps 0x8000 to -1.0 and 0x7FFF to just under 1.
    out[i] = static_cast<float>(static_cast<int16_t>(bits)) / 32768.0f;
  }
  return out;
}

Match locate(const std::vector<float>& whole, const std::vector<float>& part, std::size_t from) {
  Match best;
  // An empty part or a too-short whole gives offset 0 with correlation -1.
  if (part.empty() || whole.size() < part.size()) return best;
  double partMean = 0;
  for (float v : part) partMean += v;
  partMean /= double(part.size());
  double partNorm = 0;
  for (float v : part) partNorm += (v - partMean) * (v - partMean);
  for (std::size_t offset = from; offset + part.size() <= whole.size(); ++offset) {
    double mean = 0;
    for (std::size_t i = 0; i < part.size(); ++i) mean += whole[offset + i];
    mean /= double(part.size());
    double dot = 0, norm = 0;
    for (std::size_t i = 0; i < part.size(); ++i) {
      const double w = whole[offset + i] - mean;
      dot += w * (part[i] - partMean);
      norm += w * w;
    }
    // A flat window has no variance, so it scores -1 and is never chosen.
    const double correlation = norm > 0 && partNorm > 0 ? dot / std::sqrt(norm * partNorm) : -1;
    // Strict comparison keeps the earliest offset on ties.
    if (correlation > best.correlation) best = {offset, correlation};
  }
  return best;
}

std::vector<std::byte> renderAsWindowWould(app::MainWindow& window, const std::string& sentence) {
  SessionOptions options;
  options.volume = std::to_string(window.volume());
  options.voiceIndex = window.voiceIndex();
  options.speed = window.speedText();
  options.pitch = window.pitchText();
  options.textEncoding = window.textEncoding();
  RenderedSentence rendered = RunEnvironment::engine().RenderSentence(sentence, options);
  // A failed render adds a failure but still returns whatever audio it has.
  EXPECT_TRUE(rendered.ok()) << rendered.reason;
  return rendered.audio;
}

}  // namespace vemora::testing
