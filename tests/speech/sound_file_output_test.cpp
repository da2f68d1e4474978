// The sound file writer in process. The switch from the plain WAV header to
// RF64 with the limit lowered: the audio is written in pieces of known values
// and read back with libsndfile, so a wrong header or audio moved to the
// wrong place shows (the real 4 GiB run is in say_wav_test.cpp). Every
// format read back (MP3 through libsndfile's mpg123 decoder), and names
// that are taken.
#include "speech/sound_file_output.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <span>
#include <system_error>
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
    SoundFileOutput output(out, {.plainWavMostBytes = c.plainWavMostBytes});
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
    SoundFileOutput output(dir / name);
    output.Write(pieceOf(400, 5));
    output.Commit();
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{name});
  EXPECT_EQ(sampleRuns(readSound(dir / name).samples), std::vector<int>{5});
}

// One second of a 440 Hz tone at a speech-like level.
std::vector<std::byte> tone() {
  std::vector<std::byte> pcm(2 * 16000);
  for (std::size_t i = 0; i < 16000; ++i) {
    const auto value = static_cast<std::int16_t>(std::lround(8000 * std::sin(2 * M_PI * 440 * double(i) / 16000)));
    const auto bits = static_cast<std::uint16_t>(value);
    pcm[2 * i] = static_cast<std::byte>(bits & 0xFF);
    pcm[2 * i + 1] = static_cast<std::byte>(bits >> 8);
  }
  return pcm;
}

std::vector<short> samplesOf(const std::vector<std::byte>& pcm) {
  std::vector<short> samples(pcm.size() / 2);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<short>(static_cast<unsigned>(pcm[2 * i]) | (static_cast<unsigned>(pcm[2 * i + 1]) << 8));
  }
  return samples;
}

// The best normalised correlation of `heard` with `original` over the delays
// a lossy codec may add at the start.
double bestCorrelation(const std::vector<short>& original, const std::vector<short>& heard) {
  double best = 0;
  for (std::size_t lag = 0; lag < 3000 && lag < heard.size(); ++lag) {
    double sum = 0, a = 0, b = 0;
    for (std::size_t i = 2000; i + lag < heard.size() && i < original.size() - 2000; ++i) {
      sum += double(original[i]) * heard[i + lag];
      a += double(original[i]) * original[i];
      b += double(heard[i + lag]) * heard[i + lag];
    }
    if (a > 0 && b > 0) best = std::max(best, sum / std::sqrt(a * b));
  }
  return best;
}

struct FormatCase {
  const char* name;
  const char* file;
  int type;       // libsndfile's major format read back
  bool lossless;  // the samples come back exactly
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class FormatRoundTripTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatRoundTripTest, TheSpeechComesBackInItsFormat) {
  const FormatCase& c = GetParam();
  TempDir dir;
  const std::vector<std::byte> pcm = tone();
  {
    SoundFileOutput output(dir / c.file);
    // In two pieces, as sentences come.
    output.Write(std::span(pcm).first(10000));
    output.Write(std::span(pcm).subspan(10000));
    EXPECT_EQ(output.Commit(), dir / c.file);
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{c.file}) << "no temporary file is left";
  const SoundFile sound = readSound(dir / c.file);
  EXPECT_EQ(sound.info.format & SF_FORMAT_TYPEMASK, c.type);
  EXPECT_EQ(sound.info.samplerate, 16000);
  EXPECT_EQ(sound.info.channels, 1);
  const std::vector<short> original = samplesOf(pcm);
  if (c.lossless) {
    EXPECT_EQ(sound.samples, original);
  } else {
    // A codec's frames may add a little silence around it.
    EXPECT_NEAR(double(sound.samples.size()), 16000.0, 2400.0);
    EXPECT_GT(bestCorrelation(original, sound.samples), 0.95);
  }
}

INSTANTIATE_TEST_SUITE_P(SoundFileOutput, FormatRoundTripTest,
                         ::testing::Values(FormatCase{"Wav", "speech.wav", SF_FORMAT_WAV, true},
                                           FormatCase{"NoExtension", "speech", SF_FORMAT_WAV, true},
                                           FormatCase{"Flac", "speech.flac", SF_FORMAT_FLAC, true},
                                           FormatCase{"OggVorbis", "speech.ogg", SF_FORMAT_OGG, false},
                                           FormatCase{"Mp3", "speech.mp3", SF_FORMAT_MPEG, false},
                                           FormatCase{"UpperCaseExtension", "SPEECH.FLAC", SF_FORMAT_FLAC, true}),
                         [](const ::testing::TestParamInfo<FormatCase>& c) { return std::string(c.param.name); });

TEST(SoundFileOutputTest, AnUnknownTypeIsRefusedBeforeAnythingIsWritten) {
  TempDir dir;
  try {
    SoundFileOutput output(dir / "speech.txt");
    FAIL() << "an unknown type is refused";
  } catch (const SoundFileError& error) {
    EXPECT_EQ(error.kind(), SoundFileError::Kind::unknownType);
  }
  EXPECT_TRUE(entries(dir.path()).empty());
}

TEST(SoundFileOutputTest, ATakenNameIsKeptOrNumberedAsAsked) {
  TempDir dir;
  std::ofstream(dir / "speech.flac") << "earlier";
  {
    SoundFileOutput output(dir / "speech.flac");
    output.Write(pieceOf(400, 3));
    try {
      output.Commit(SoundFileOutput::Naming::keepExisting);
      FAIL() << "the taken name is refused";
    } catch (const SoundFileError& error) {
      EXPECT_EQ(error.kind(), SoundFileError::Kind::failed);
      EXPECT_NE(error.reason().find(std::error_code(EEXIST, std::system_category()).message()), std::string::npos);
    }
  }
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"speech.flac"}) << "nothing left behind";
  {
    SoundFileOutput output(dir / "speech.flac");
    output.Write(pieceOf(400, 4));
    EXPECT_EQ(output.Commit(SoundFileOutput::Naming::numberedIfTaken), dir / "speech(2).flac");
  }
  std::ifstream earlier(dir / "speech.flac");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "earlier");
  EXPECT_EQ(sampleRuns(readSound(dir / "speech(2).flac").samples), std::vector<int>{4});
}

}  // namespace
}  // namespace vemora::testing
