// Speaking aloud through the audio library, on SDL's silent drivers.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "say_process.h"
#include "support/file_bytes.h"
#include "support/sound_file.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;

// A short sentence first, then a longer one: a player that stops after the
// first sentence plays well under half of it.
const std::string kText = "你好。今天天气很好，我们一起去公园散步吧。";
const std::vector<std::string> kVoice = {"-v", "xiaofeng"};

// The text as -o renders it: 16 kHz mono.
SoundFile rendered(const TempDir& dir) {
  std::vector<std::string> arguments = kVoice;
  arguments.insert(arguments.end(), {"-o", (dir / "rendered.wav").string(), "--", kText});
  const SayResult result = RunSay(arguments);
  if (result.exitStatus != 0) throw std::runtime_error("-o failed: " + result.err);
  return readSound(dir / "rendered.wav");
}

// Seconds of speech in the first channel of interleaved 16-bit samples: the
// 10 ms frames louder than -40 dBFS. Silence between sentences does not count,
// so the time a sentence waited for its synthesis does not either.
double spokenSeconds(const std::vector<short>& samples, int channels, int rate) {
  const auto frame = static_cast<std::size_t>(rate / 100);
  const auto step = static_cast<std::size_t>(channels);
  int loud = 0;
  for (std::size_t at = 0; at + frame * step <= samples.size(); at += frame * step) {
    double sum = 0;
    for (std::size_t i = 0; i < frame; ++i) sum += std::pow(samples[at + i * step] / 32768.0, 2);
    loud += std::sqrt(sum / static_cast<double>(frame)) > 0.01;
  }
  return loud * 0.01;
}

// SDL's dummy driver takes the sound at the pace it would play, so a run
// that waits until its whole text has sounded lasts at least as long as the
// text's audio; one that plays only part of it, or does not wait, ends sooner.
TEST(SayPlayTest, PlaysAShortTextOnTheDummyDriver) {
  TempDir dir;
  const SoundFile text = rendered(dir);
  const double seconds = static_cast<double>(text.info.frames) / text.info.samplerate;
  ASSERT_GT(seconds, 2.0) << "the text is long enough to tell a part from the whole";
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::string> arguments = kVoice;
  arguments.insert(arguments.end(), {"--", kText});
  const SayResult result = RunSay(arguments, {}, {{"SDL_AUDIODRIVER", "dummy"}});
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.out, "");
  // Less a tenth for the device's last buffer and its rounded delays.
  EXPECT_GE(took.count(), 0.9 * seconds) << "of " << seconds << " s of audio";
}

// What SDL's disk driver recorded (44.1 kHz 16-bit stereo) holds as much
// speech as the -o render of the same text: all sentences, each once.
TEST(SayPlayTest, WhatIsPlayedIsHeard) {
  TempDir dir;
  const SoundFile text = rendered(dir);
  const double expected = spokenSeconds(text.samples, text.info.channels, text.info.samplerate);
  ASSERT_GT(expected, 1.0);
  const fs::path heard = dir / "heard.raw";
  std::vector<std::string> arguments = kVoice;
  arguments.insert(arguments.end(), {"--", kText});
  const SayResult result =
      RunSay(arguments, {}, {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", heard.string()}});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::string bytes = readFile(heard);
  std::vector<short> samples(bytes.size() / sizeof(short));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(short));
  EXPECT_NEAR(spokenSeconds(samples, 2, 44100), expected, 0.05 * expected) << "seconds of speech heard";
}

TEST(SayPlayTest, NoAudioOutputIsReported) {
  const SayResult result = RunSay({"你好。"}, {}, {{"SDL_AUDIODRIVER", "no-such-driver"}});
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("no audio output available"), std::string::npos) << result.err;
}

// SDL's ALSA driver on a machine without a sound card: ALSA's own messages
// go through our reporting, one short line, the details only with --verbose.
TEST(SayPlayTest, NoLibraryChatterWhenOutputCannotBeOpened) {
  const std::map<std::string, std::string> alsa{{"SDL_AUDIODRIVER", "alsa"}};
  const SayResult quiet = RunSay({"你好。"}, {}, alsa);
  if (quiet.exitStatus == 0) GTEST_SKIP() << "this machine has a sound card";
  EXPECT_EQ(quiet.exitStatus, 1);
  EXPECT_EQ(quiet.err,
            "vemora-say: no audio output available (write to a file with -o instead; --verbose tells why)\n");

  const SayResult verbose = RunSay({"--verbose", "你好。"}, {}, alsa);
  EXPECT_EQ(verbose.exitStatus, 1);
  EXPECT_NE(verbose.err.find("vemora-say: ALSA: "), std::string::npos) << verbose.err;
  EXPECT_NE(verbose.err.find("SDL: "), std::string::npos) << verbose.err;
  EXPECT_EQ(verbose.err.find("ALSA lib "), std::string::npos) << verbose.err;
}

}  // namespace
}  // namespace vemora::testing
