// What the audio callback costs: one iteration mixes one second of device
// audio, buffer by buffer, for a number of playing streams, so the time per
// iteration is the time per second of audio and "x_realtime" tells how many
// seconds of audio one second of processor time mixes.
#include "mixer.h"
#include "stream.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

namespace {

using vemora::audio::Pcm;
using vemora::audio::Stream;

constexpr uint32_t deviceRate = 44100;
constexpr size_t bufferFrames = 1024;

std::unique_ptr<Stream> noiseStream(uint32_t channels, uint32_t seed) {
  Pcm pcm;
  pcm.rate = deviceRate;
  pcm.channels = channels;
  pcm.samples.resize(size_t{deviceRate} * channels);
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> sample(-8000, 8000);
  for (auto& value : pcm.samples) value = static_cast<int16_t>(sample(random));
  const uint64_t frames = pcm.frames();
  return std::make_unique<Stream>(std::move(pcm), deviceRate, channels, frames);
}

void mixOneSecond(benchmark::State& state) {
  const auto streamCount = static_cast<uint32_t>(state.range(0));
  const auto channels = static_cast<uint32_t>(state.range(1));
  std::vector<std::unique_ptr<Stream>> streams;
  for (uint32_t i = 0; i < streamCount; ++i) streams.push_back(noiseStream(channels, i + 1));
  std::vector<float> mix(bufferFrames * vemora::audio::mixChannels);
  std::vector<int16_t> out(mix.size());
  vemora::audio::MixLimiter limiter(deviceRate);
  const auto now = Stream::Clock::now();

  for (auto _ : state) {
    for (auto& stream : streams) stream->play(true, now);
    for (size_t done = 0; done < deviceRate; done += bufferFrames) {
      std::fill(mix.begin(), mix.end(), 0.0f);
      for (auto& stream : streams) stream->mixInto(mix, now);
      vemora::audio::renderMix(mix, 0.8f, out, limiter);
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.counters["x_realtime"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(mixOneSecond)
    ->ArgNames({"streams", "channels"})
    ->ArgsProduct({{0, 1, 2, 8}, {1, 2}})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
