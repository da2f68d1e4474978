// The module's engine with no device, mixed one device buffer at a time at
// moments the test chooses: what a stream sounds, and when, does not depend
// on how fast the machine runs the audio thread.
#include "engine.h"
#include "signal_tools.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

namespace vemora::testing {
namespace {

using namespace std::chrono_literals;
using audio::Engine;
using audio::PlayState;
using audio::Stream;

constexpr uint32_t deviceRate = 44100;
constexpr double deviceRateHz = deviceRate;
constexpr size_t bufferFrames = 1024;
constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

class AudioEngineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(engine_.initWithoutDevice(deviceRate)); }

  uint32_t open(std::span<const ToneSegment> tones, int rate = 16000) {
    return engine_.openImage(encodeTones(tones, rate, 1, wav16));
  }

  // One device buffer mixed at the present moment; the clock stands still.
  std::vector<float> mixOnce() {
    std::vector<int16_t> out(bufferFrames * 2);
    engine_.mix(out, now_);
    std::vector<float> left;
    for (size_t i = 0; i < out.size(); i += 2) left.push_back(static_cast<float>(out[i]) / 32768.0f);
    heard_.insert(heard_.end(), left.begin(), left.end());
    return left;
  }
  // Device buffers with the clock moving on by each buffer's length, as a
  // device on time would, for at least `span` of output.
  void mixFor(std::chrono::nanoseconds span) {
    const auto step = std::chrono::nanoseconds(bufferFrames * 1'000'000'000 / deviceRate);
    for (std::chrono::nanoseconds done{0}; done < span; done += step) {
      mixOnce();
      now_ += step;
    }
  }

  void play(uint32_t stream, bool restart) {
    ASSERT_TRUE(engine_.withStream(stream, [&](Stream& s) { return s.play(restart, now_), true; }));
  }
  void pause(uint32_t stream) {
    ASSERT_TRUE(engine_.withStream(stream, [](Stream& s) { return s.pause(), true; }));
  }
  bool setPosition(uint32_t stream, uint64_t byte) {
    return engine_.withStream(stream, [&](Stream& s) { return s.setPosition(byte); }).value_or(false);
  }
  uint64_t position(uint32_t stream) {
    return engine_.withStream(stream, [](Stream& s) { return s.position(); }).value_or(UINT64_MAX);
  }
  PlayState state(uint32_t stream) {
    return engine_.withStream(stream, [](Stream& s) { return s.state(); }).value_or(PlayState::Stopped);
  }

  static bool silent(std::span<const float> samples) {
    return std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0.0f; });
  }

  Engine engine_;
  Stream::Clock::time_point now_ = Stream::Clock::time_point{} + 1h;
  std::vector<float> heard_;
};

// A restart of a paused stream waits out its grace in silence, then plays
// from the beginning; a position set within the grace takes its place.
TEST_F(AudioEngineTest, RestartOfAPausedStreamWaitsItsGrace) {
  struct Case {
    const char* name;
    std::chrono::milliseconds mixedAfter;  // since the restart
    bool positionSetFirst;
    bool sounds;
  };
  const Case cases[] = {
      {"at once", 0ms, false, false},
      {"just inside the grace", Stream::restartGrace - 1ms, false, false},
      {"at the end of the grace", Stream::restartGrace, false, true},
      {"long after", 500ms, false, true},
      {"a position set inside the grace", 20ms, true, true},
  };
  const ToneSegment tone{440.0, 0.5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t stream = open({&tone, 1});
    ASSERT_NE(stream, 0u);
    play(stream, true);
    mixFor(100ms);
    pause(stream);
    const uint64_t paused = position(stream);
    ASSERT_GT(paused, 3000u);

    play(stream, true);
    EXPECT_EQ(state(stream), PlayState::Playing);
    EXPECT_EQ(position(stream), 0u) << "a restart begins at the start";
    now_ += c.mixedAfter;
    if (c.positionSetFirst) {
      ASSERT_TRUE(setPosition(stream, paused));
    }
    const auto out = mixOnce();
    EXPECT_EQ(!silent(out), c.sounds);
    const uint64_t after = position(stream);
    if (!c.sounds) {
      EXPECT_EQ(after, 0u);
    } else if (c.positionSetFirst) {
      EXPECT_GT(after, paused) << "the set position did not replace the restart";
    } else {
      EXPECT_GT(after, 0u);
      EXPECT_LT(after, paused) << "the restart did not begin again";
    }
    EXPECT_TRUE(engine_.release(stream));
  }
}

// The way the program pauses and resumes: read the position, pause; later
// play with restart and set the saved position, here most of a device buffer
// later. The opening marker tone must sound exactly once.
TEST_F(AudioEngineTest, ResumeByPlayThenSetPositionDoesNotReplayTheStart) {
  constexpr double marker = 2500.0;
  constexpr double body = 600.0;
  const ToneSegment segments[] = {{marker, 0.15}, {body, 0.45}};
  const uint32_t stream = open(segments);
  ASSERT_NE(stream, 0u);
  play(stream, true);
  constexpr uint64_t pauseAt = 16000 * 2 * 3 / 10;  // 0.3 s in bytes
  while (position(stream) < pauseAt) mixFor(1ns);
  const uint64_t saved = position(stream);
  pause(stream);
  mixFor(120ms);
  play(stream, true);
  now_ += 20ms;
  mixOnce();
  ASSERT_TRUE(setPosition(stream, saved));
  while (state(stream) == PlayState::Playing) mixFor(1ns);
  mixFor(50ms);

  const Range range = soundingRange(heard_);
  constexpr size_t window = deviceRate / 100;  // 10 ms
  size_t firstBody = SIZE_MAX;
  size_t markerAfterBody = 0;
  size_t soundingWindows = 0;
  size_t longestSilence = 0;
  size_t silence = 0;
  for (size_t start = range.begin, index = 0; start + window <= range.end; start += window, ++index) {
    const auto piece = std::span<const float>(heard_).subspan(start, window);
    const double markerLevel = toneAmplitude(piece, deviceRateHz, marker);
    const double bodyLevel = toneAmplitude(piece, deviceRateHz, body);
    if (bodyLevel > 0.15 && firstBody == SIZE_MAX) firstBody = index;
    if (markerLevel > 0.15 && firstBody != SIZE_MAX && index > firstBody) ++markerAfterBody;
    if (std::max(markerLevel, bodyLevel) > 0.15) {
      ++soundingWindows;
      silence = 0;
    } else {
      longestSilence = std::max(longestSilence, ++silence);
    }
  }
  EXPECT_EQ(markerAfterBody, 0u) << "the start of the stream sounded again after the resume";
  // 0.6 s of audio, each part once; a window astride the pause counts once
  // on each side of it.
  EXPECT_GE(soundingWindows, 59u);
  EXPECT_LE(soundingWindows, 61u);
  // 120 ms of pause and 20 ms of grace.
  EXPECT_GE(longestSilence, 13u) << "the pause did not silence the stream";
}

// A position set reads back exactly, whatever the two rates: several source
// frames may share one device frame, or one source frame span several. Once
// the stream has moved, the position read sets back to itself.
TEST(AudioEnginePositions, SetPositionsReadBackAtEveryRatePair) {
  struct Case {
    int sourceRate;
    uint32_t deviceRate;
    int channels;
  };
  const Case cases[] = {
      {48000, 44100, 1}, {44100, 48000, 2}, {96000, 44100, 2}, {192000, 44100, 1}, {16000, 44100, 1},
      {22050, 44100, 2}, {8000, 48000, 1},  {11025, 8000, 1},  {44100, 22050, 2},  {44100, 44100, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sourceRate) + " Hz source on a " + std::to_string(c.deviceRate) + " Hz device, " +
                 std::to_string(c.channels) + " channels");
    Engine engine;
    ASSERT_TRUE(engine.initWithoutDevice(c.deviceRate));
    const ToneSegment tone{440.0, 0.05};
    const uint32_t stream = engine.openImage(encodeTones({&tone, 1}, c.sourceRate, c.channels, wav16));
    ASSERT_NE(stream, 0u);
    const auto at = [&](auto action) { return *engine.withStream(stream, action); };
    const uint64_t frameBytes = 2u * static_cast<uint64_t>(c.channels);
    const uint64_t length = at([](Stream& s) { return s.length(); });
    ASSERT_EQ(length, static_cast<uint64_t>(std::lround(tone.seconds * c.sourceRate)) * frameBytes);

    size_t wrong = 0;
    for (uint64_t byte = 0; byte <= length; byte += frameBytes) {
      const uint64_t readBack = at([&](Stream& s) { return s.setPosition(byte), s.position(); });
      if (readBack != byte && ++wrong <= 3) ADD_FAILURE() << "set " << byte << ", read " << readBack;
    }
    EXPECT_EQ(wrong, 0u);

    // Played on from a position, the stream never reads back ahead of where it
    // sounds, and what it reads sets back to itself.
    at([](Stream& s) { return s.setPosition(0), s.play(false, Stream::Clock::now()), true; });
    std::vector<int16_t> out(2 * 37);  // an odd buffer, so the cursor lands anywhere
    for (int step = 0; step < 20; ++step) {
      engine.mix(out, Stream::Clock::now());
      const uint64_t read = at([](Stream& s) { return s.position(); });
      EXPECT_EQ(at([&](Stream& s) { return s.setPosition(read), s.position(); }), read);
    }
  }
}

// Bringing a stream to the device rate adds no noise of its own: silence stays
// silent, and the same request gives the same samples every time.
TEST(AudioEngineResampling, AddsNoDitherNoise) {
  struct Case {
    const char* name;
    ToneSegment tone;
    int sourceRate;
  };
  const Case cases[] = {
      {"silence", {0.0, 0.5}, 16000},
      {"a quiet tone", {440.0, 0.5, 0.001}, 16000},
      {"a tone", {1000.0, 0.5}, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int16_t>> heard;
    for (int run = 0; run < 3; ++run) {
      Engine engine;
      ASSERT_TRUE(engine.initWithoutDevice(deviceRate));
      const uint32_t stream = engine.openImage(encodeTones({&c.tone, 1}, c.sourceRate, 1, wav16));
      ASSERT_NE(stream, 0u);
      engine.withStream(stream, [](Stream& s) { return s.play(true, Stream::Clock::now()), true; });
      std::vector<int16_t> out(2 * deviceRate);
      engine.mix(out, Stream::Clock::now());
      heard.push_back(std::move(out));
    }
    if (c.tone.frequency == 0.0) {
      EXPECT_EQ(std::count(heard[0].begin(), heard[0].end(), int16_t{0}), static_cast<std::ptrdiff_t>(heard[0].size()))
          << "silence came out as noise";
    }
    EXPECT_EQ(heard[0], heard[1]);
    EXPECT_EQ(heard[0], heard[2]);
  }
}

}  // namespace
}  // namespace vemora::testing
