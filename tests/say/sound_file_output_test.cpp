// The switch from the plain WAV header to RF64, in process with the limit
// lowered: the audio is written in pieces of known values and read back with
// libsndfile, so a wrong header or audio moved to the wrong place shows.
// (The real 4 GiB run is in say_wav_test.cpp.)
#include "app/say/sound_file_output.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/sound_file.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;

// `bytes` of audio whose 16-bit samples all have the value `value`.
std::vector<std::byte> pieceOf(std::size_t bytes, int value) {
  std::vector<std::byte> pcm(bytes);
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    pcm[i] = static_cast<std::byte>(value & 0xFF);
    pcm[i + 1] = static_cast<std::byte>((value >> 8) & 0xFF);
  }
  return pcm;
}

struct LimitCase {
  const char* name;
  std::uint64_t plainWavMostBytes;
  std::size_t pieceBytes;
  int pieces;
  bool rf64;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class Rf64SwitchTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(Rf64SwitchTest, TheHeaderFollowsTheLimitAndTheAudioStaysInPlace) {
  const LimitCase& c = GetParam();
  TempDir dir;
  const fs::path out = dir / "out.wav";
  {
    say::SoundFileOutput output(out, c.plainWavMostBytes);
    for (int n = 1; n <= c.pieces; ++n) output.Write(pieceOf(c.pieceBytes, n));
    output.Commit();
  }
  const std::uint64_t dataBytes = std::uint64_t{c.pieceBytes} * static_cast<std::uint64_t>(c.pieces);
  const std::uint64_t headerBytes = c.rf64 ? 80 : 44;
  EXPECT_EQ(fs::file_size(out), headerBytes + dataBytes);

  const SoundFile sound = readSound(out);
  EXPECT_EQ(sound.info.format, (c.rf64 ? SF_FORMAT_RF64 : SF_FORMAT_WAV) | SF_FORMAT_PCM_16);
  EXPECT_EQ(sound.info.samplerate, 16000);
  EXPECT_EQ(sound.info.channels, 1);
  ASSERT_EQ(sound.samples.size(), dataBytes / 2);
  // Every piece whole and in its place: the first and last sample of each.
  const std::size_t perPiece = c.pieceBytes / 2;
  for (int n = 1; n <= c.pieces; ++n) {
    const std::size_t first = static_cast<std::size_t>(n - 1) * perPiece;
    ASSERT_EQ(sound.samples[first], n) << "piece " << n;
    ASSERT_EQ(sound.samples[first + perPiece - 1], n) << "piece " << n;
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"out.wav"});
}

INSTANTIATE_TEST_SUITE_P(
    SoundFileOutput, Rf64SwitchTest,
    ::testing::Values(LimitCase{"UnderTheLimit", 1201, 400, 3, false},
                      LimitCase{"AtTheLimit", 1200, 400, 3, false},
                      LimitCase{"PastTheLimit", 1199, 400, 3, true},
                      LimitCase{"TheRealLimit", vemora::kWavMostDataBytes, 400, 3, false},
                      // More audio than the 16 MiB the move takes at a time.
                      LimitCase{"PastTheLimitInSeveralMoves", 1 << 20, 1 << 20, 34, true}),
    [](const ::testing::TestParamInfo<LimitCase>& limitCase) { return std::string(limitCase.param.name); });

// A target name may use all of NAME_MAX (255 bytes); the temporary name made
// from it must still be a valid name.
TEST(SoundFileOutputTest, ATargetNameOfTheLongestLengthIsWritten) {
  TempDir dir;
  std::string name;
  for (int i = 0; i < 83; ++i) name += "语";  // 3 bytes each
  name += "ab.wav";
  ASSERT_EQ(name.size(), 255u);
  {
    say::SoundFileOutput output(dir / name);
    output.Write(pieceOf(400, 5));
    output.Commit();
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name});
  EXPECT_EQ(sampleRuns(readSound(dir / name).samples), std::vector<int>{5});
}

}  // namespace
}  // namespace vemora::testing
