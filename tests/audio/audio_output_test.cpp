// What the module sounds, heard through SDL's disk driver: every test opens
// the device with its output going to a file of raw stereo 16-bit samples
// at the device rate, plays, closes the device and measures the file.
#include "loopback_server.h"
#include "signal_tools.h"
#include "support/temp_dir.h"
#include "vemora_audio.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace vemora::testing {
namespace {

using namespace std::chrono_literals;

constexpr int deviceRate = 44100;
constexpr double deviceRateHz = deviceRate;
constexpr int wav16 = SF_FORMAT_WAV | SF_FORMAT_PCM_16;

bool waitUntilEnded(AudioStream stream, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Audio_ChannelIsActive(stream) != AUDIO_ACTIVE_STOPPED) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

AudioStream openMemory(std::span<const std::byte> image) {
  return Audio_StreamCreateFile(1, image.data(), 0, image.size(), 0);
}

// The steady middle of a sounding stretch, away from filter edges.
std::span<const float> middle(std::span<const float> samples, Range range, double trimSeconds = 0.02) {
  const auto trim = static_cast<size_t>(trimSeconds * deviceRateHz);
  if (range.size() <= 2 * trim) return {};
  return samples.subspan(range.begin + trim, range.size() - 2 * trim);
}

double seconds(size_t samples) { return static_cast<double>(samples) / deviceRateHz; }

class AudioOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", output_.c_str(), 1);
    ASSERT_NE(Audio_Init(-1, deviceRate, 0, nullptr, nullptr), 0);
  }
  void TearDown() override { Audio_Free(); }

  // Waits until the device has written at least `frames` frames to its file.
  bool waitForOutput(size_t frames, std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::error_code error;
    while (std::filesystem::file_size(output_, error) / 4 < frames || error) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(5ms);
    }
    return true;
  }

  // Closes the device and returns the left channel of everything it wrote.
  std::vector<float> heard() {
    EXPECT_NE(Audio_Free(), 0);
    return leftChannel(readBytes(output_));
  }

  TempDir dir_;
  std::filesystem::path output_ = dir_ / "output.raw";
};

struct SourceCase {
  const char* name;
  int format;
  int rate;
  int channels;
  double frequency;
  double lengthTolerance;  // lossy codecs pad and smear the edges
  bool fromPath;           // else a memory image, wiped right after opening
};

class PlaysSourceTest : public AudioOutputTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(PlaysSourceTest, SoundsAtItsPitchLevelAndLength) {
  const SourceCase& source = GetParam();
  SF_INFO probe{0, source.rate, source.channels, source.format, 0, 0};
  if (!sf_format_check(&probe)) GTEST_SKIP() << "libsndfile cannot write this format here";
  const ToneSegment tone{source.frequency, 0.3};
  auto image = encodeTones({&tone, 1}, source.rate, source.channels, source.format);

  AudioStream stream = 0;
  if (source.fromPath) {
    const auto path = dir_ / "tone";
    writeBytes(path, image);
    stream = Audio_StreamCreateFile(0, path.c_str(), 0, 0, 0);
  } else {
    stream = openMemory(image);
    std::fill(image.begin(), image.end(), std::byte{0});  // the library keeps its own copy
  }
  ASSERT_NE(stream, 0u);
  ASSERT_NE(Audio_ChannelPlay(stream, 1), 0);
  ASSERT_TRUE(waitUntilEnded(stream, 3s));

  const auto out = heard();
  const Range range = soundingRange(out);
  EXPECT_NEAR(seconds(range.size()), 0.3, source.lengthTolerance);
  const auto steady = middle(out, range);
  ASSERT_FALSE(steady.empty());
  EXPECT_NEAR(zeroCrossingFrequency(steady, deviceRateHz), source.frequency, source.frequency * 0.01);
  EXPECT_NEAR(toneAmplitude(steady, deviceRateHz, source.frequency), 0.5, 0.05);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PlaysSourceTest,
    ::testing::Values(
        SourceCase{"wav_16k_mono_memory", wav16, 16000, 1, 440.0, 0.02, false},
        SourceCase{"wav_float_44k_stereo_memory", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100, 2, 880.0, 0.02, false},
        SourceCase{"flac_48k_stereo_path", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 48000, 2, 660.0, 0.02, true},
        SourceCase{"ogg_22k_mono_memory", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 22050, 1, 523.25, 0.05, false},
        SourceCase{"mp3_22k_mono_path", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 22050, 1, 330.0, 0.08, true}),
    [](const ::testing::TestParamInfo<SourceCase>& source) { return std::string(source.param.name); });

TEST_F(AudioOutputTest, FreeSilencesAtOnce) {
  const ToneSegment tone{440.0, 1.0};
  const auto image = encodeTones({&tone, 1}, 16000, 1, wav16);
  const AudioStream stream = openMemory(image);
  ASSERT_NE(stream, 0u);
  const auto writtenBeforePlay = std::filesystem::file_size(output_) / 4;  // frames
  ASSERT_NE(Audio_ChannelPlay(stream, 1), 0);
  // The device writes at its own pace, slower on a loaded machine: wait for
  // what it has written since the play, not for the clock. Allowance, here
  // and below: the driver's stdio buffer and the device buffer in flight.
  constexpr size_t allowance = 3 * 1024;
  ASSERT_TRUE(waitForOutput(writtenBeforePlay + allowance + deviceRate / 10, 5s)) << "the device wrote too little";
  const auto writtenBeforeFree = std::filesystem::file_size(output_) / 4;  // frames
  ASSERT_NE(Audio_StreamFree(stream), 0);
  EXPECT_EQ(Audio_ChannelIsActive(stream), AUDIO_ACTIVE_STOPPED);
  const size_t silentFrom = writtenBeforeFree + allowance;
  ASSERT_TRUE(waitForOutput(silentFrom + deviceRate / 5, 5s)) << "the device wrote too little";

  const auto out = heard();
  EXPECT_GT(soundingRange(std::span<const float>(out).first(writtenBeforeFree)).size(), 0u);
  ASSERT_GT(out.size(), silentFrom + deviceRate / 10);
  const auto after = std::span<const float>(out).subspan(silentFrom);
  EXPECT_EQ(soundingRange(after).size(), 0u) << "sound continued after the stream was freed";
}

TEST_F(AudioOutputTest, TwoStreamsSoundTogether) {
  const ToneSegment low{440.0, 0.3, 0.3};
  const ToneSegment high{1000.0, 0.3, 0.3};
  const auto lowImage = encodeTones({&low, 1}, 16000, 1, wav16);
  const auto highImage = encodeTones({&high, 1}, 22050, 2, wav16);
  const AudioStream first = openMemory(lowImage);
  const AudioStream second = openMemory(highImage);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(Audio_ChannelPlay(first, 1), 0);
  ASSERT_NE(Audio_ChannelPlay(second, 1), 0);
  ASSERT_TRUE(waitUntilEnded(first, 3s));
  ASSERT_TRUE(waitUntilEnded(second, 3s));

  const auto out = heard();
  const Range range = soundingRange(out);
  EXPECT_NEAR(seconds(range.size()), 0.3, 0.04) << "the streams sounded one after the other";
  const auto steady = middle(out, range, 0.05);
  EXPECT_NEAR(toneAmplitude(steady, deviceRateHz, 440.0), 0.3, 0.04);
  EXPECT_NEAR(toneAmplitude(steady, deviceRateHz, 1000.0), 0.3, 0.04);
}

// A prompt or a cue over speech: loud streams that overlap are turned down
// together, never clipped; one stream alone below full scale is untouched.
TEST_F(AudioOutputTest, LoudStreamsThatOverlapNeverClip) {
  const ToneSegment speech{440.0, 0.6, 0.85};
  const ToneSegment cue{1000.0, 0.3, 0.85};
  const auto speechImage = encodeTones({&speech, 1}, 16000, 1, wav16);
  const auto cueImage = encodeTones({&cue, 1}, 16000, 1, wav16);
  const AudioStream first = openMemory(speechImage);
  const AudioStream second = openMemory(cueImage);
  ASSERT_NE(first, 0u);
  ASSERT_NE(second, 0u);
  ASSERT_NE(Audio_ChannelPlay(first, 1), 0);
  ASSERT_NE(Audio_ChannelPlay(second, 1), 0);
  ASSERT_TRUE(waitUntilEnded(first, 3s));

  const auto out = heard();
  const Range range = soundingRange(out);
  ASSERT_NEAR(seconds(range.size()), 0.6, 0.04);
  // Clipped: the tops cut flat, one sample after another at full scale.
  std::size_t flat = 0;
  for (std::size_t i = 1; i < out.size(); ++i) {
    flat += std::abs(out[i]) >= 32767.0f / 32768.0f && std::abs(out[i - 1]) >= 32767.0f / 32768.0f ? 1 : 0;
  }
  EXPECT_EQ(flat, 0u) << "samples clipped";
  // Both still sound while they overlap, and the speech alone comes back to
  // its own level once the cue has ended.
  const auto together = out.begin() + static_cast<std::ptrdiff_t>(range.begin);
  const std::span<const float> both(together + static_cast<std::ptrdiff_t>(0.05 * deviceRateHz),
                                    static_cast<std::size_t>(0.2 * deviceRateHz));
  EXPECT_GT(toneAmplitude(both, deviceRateHz, 440.0), 0.3);
  EXPECT_GT(toneAmplitude(both, deviceRateHz, 1000.0), 0.3);
  const std::span<const float> alone(together + static_cast<std::ptrdiff_t>(0.45 * deviceRateHz),
                                     static_cast<std::size_t>(0.1 * deviceRateHz));
  EXPECT_NEAR(toneAmplitude(alone, deviceRateHz, 440.0), 0.85, 0.03);
}

TEST_F(AudioOutputTest, MasterVolumeScalesTheMix) {
  ASSERT_NE(Audio_SetVolume(0.25f), 0);
  EXPECT_FLOAT_EQ(Audio_GetVolume(), 0.25f);
  const ToneSegment tone{440.0, 0.3};
  const auto image = encodeTones({&tone, 1}, 16000, 1, wav16);
  const AudioStream stream = openMemory(image);
  ASSERT_NE(stream, 0u);
  ASSERT_NE(Audio_ChannelPlay(stream, 1), 0);
  ASSERT_TRUE(waitUntilEnded(stream, 3s));

  const auto out = heard();
  const auto steady = middle(out, soundingRange(out, 0.01f));
  EXPECT_NEAR(toneAmplitude(steady, deviceRateHz, 440.0), 0.125, 0.015);
}

TEST_F(AudioOutputTest, UrlStreamPlaysAndReportsItsDownload) {
  const ToneSegment tone{440.0, 0.3};
  const auto image = encodeTones({&tone, 1}, 16000, 1, wav16);
  LoopbackServer server({{"/tone.wav", LoopbackServer::answer(200, "audio/wav", image)}});
  uint64_t downloaded = 0;
  const auto count = [](const void*, uint32_t length, void* user) { *static_cast<uint64_t*>(user) += length; };
  const AudioStream stream = Audio_StreamCreateURL(server.url("/tone.wav").c_str(), 0, 0, count, &downloaded);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(downloaded, image.size());
  ASSERT_NE(Audio_ChannelPlay(stream, 1), 0);
  ASSERT_TRUE(waitUntilEnded(stream, 3s));

  const auto out = heard();
  const Range range = soundingRange(out);
  EXPECT_NEAR(seconds(range.size()), 0.3, 0.02);
  EXPECT_NEAR(zeroCrossingFrequency(middle(out, range), deviceRateHz), 440.0, 4.4);
}

}  // namespace
}  // namespace vemora::testing
