#include "speech/wav.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mman.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "support/sound_file.h"

namespace vemora {
namespace {

uint32_t readLittleEndian32(const std::vector<std::byte>& image, size_t offset) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | std::to_integer<uint32_t>(image.at(offset + static_cast<size_t>(i)));
  return value;
}

std::vector<std::byte> toneBytes(size_t frames) {
  std::vector<std::byte> pcm;
  for (size_t i = 0; i < frames; ++i) {
    const auto sample =
        static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * 440.0 * static_cast<double>(i) / 16000));
    const auto bits = static_cast<uint16_t>(sample);
    pcm.push_back(static_cast<std::byte>(bits & 0xFF));
    pcm.push_back(static_cast<std::byte>(bits >> 8));
  }
  return pcm;
}

struct WavCase {
  const char* name;
  std::vector<std::byte> audio;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const WavCase& c, std::ostream* os) { *os << c.name; }

class ToWavImage : public ::testing::TestWithParam<WavCase> {};

TEST_P(ToWavImage, HeaderDescribesTheAudioAndTheDataFollowsUnchanged) {
  const std::vector<std::byte>& audio = GetParam().audio;
  const std::vector<std::byte> image = ToWav(audio);

  ASSERT_EQ(image.size(), kWavHeaderSize + audio.size());  // no pad byte after odd data
  EXPECT_EQ(std::memcmp(image.data(), "RIFF", 4), 0);
  EXPECT_EQ(readLittleEndian32(image, 4), audio.size() + 36);
  EXPECT_EQ(std::memcmp(image.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(std::memcmp(image.data() + 36, "data", 4), 0);
  EXPECT_EQ(readLittleEndian32(image, 40), audio.size());
  EXPECT_TRUE(std::equal(audio.begin(), audio.end(), image.begin() + kWavHeaderSize));

  const testing::SoundFile file = testing::readSoundImage(image);
  EXPECT_EQ(file.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(file.info.samplerate, 16000);
  EXPECT_EQ(file.info.channels, 1);
  EXPECT_EQ(file.info.frames, static_cast<sf_count_t>(audio.size() / 2));

  const std::vector<short>& samples = file.samples;
  ASSERT_EQ(samples.size(), audio.size() / 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto expected =
        static_cast<int16_t>(std::to_integer<uint16_t>(audio[2 * i]) | (std::to_integer<uint16_t>(audio[2 * i + 1]) << 8));
    ASSERT_EQ(samples[i], expected) << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ToWavImage,
                         ::testing::Values(WavCase{"empty", {}}, WavCase{"oneSecond", toneBytes(16000)},
                                           WavCase{"oddLength",
                                                   [] {
                                                     auto pcm = toneBytes(5);
                                                     pcm.push_back(std::byte{0x7F});
                                                     return pcm;
                                                   }()}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

TEST(ToWav, FixedFieldsAreThoseOf16BitMonoAt16000) {
  const std::vector<std::byte> image = ToWav(toneBytes(3));
  const std::vector<uint8_t> expected = {0x10, 0,    0, 0,  // format chunk size 16
                                         0x01, 0,           // PCM
                                         0x01, 0,           // one channel
                                         0x80, 0x3E, 0, 0,  // 16000 samples per second
                                         0x00, 0x7D, 0, 0,  // 32000 bytes per second
                                         0x02, 0,           // frame of 2 bytes
                                         0x10, 0};          // 16 bits
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::to_integer<uint8_t>(image[16 + i]), expected[i]) << "byte " << 16 + i;
  }
}

TEST(ToWav, SizeLimitIsWhereTheRiffSizeStillFits) {
  EXPECT_TRUE(WavSizeFits(0));
  EXPECT_TRUE(WavSizeFits(0xFFFFFFFFull - 36));
  EXPECT_FALSE(WavSizeFits(0xFFFFFFFFull - 35));
  EXPECT_FALSE(WavSizeFits(0xFFFFFFFFull));
  EXPECT_FALSE(WavSizeFits(0x100000000ull + 10));  // would wrap to a small size in 32 bits
}

TEST(ToWav, AudioTooLongForTheHeaderIsRefused) {
  // Address space for audio one byte too long, reserved but never backed:
  // ToWav must refuse before it touches any of it.
  const size_t length = size_t{0xFFFFFFFFull - 35};
  void* region = ::mmap(nullptr, length, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(region, MAP_FAILED);
  const std::span<const std::byte> huge(static_cast<const std::byte*>(region), length);
  EXPECT_THROW(
      {
        try {
          (void)ToWav(huge);
        } catch (const std::length_error& error) {
          EXPECT_NE(std::string(error.what()).find("too long"), std::string::npos);
          throw;
        }
      },
      std::length_error);
  ::munmap(region, length);
}

uint64_t readLittleEndian64(const std::vector<std::byte>& image, size_t offset) {
  return readLittleEndian32(image, offset) | (uint64_t{readLittleEndian32(image, offset + 4)} << 32);
}

// The header a saved speech gets when it is written piece by piece.
TEST(WavHeader, IsExactlyTheHeaderOfToWavWhileTheSizeFits) {
  for (size_t frames : {size_t{0}, size_t{3}, size_t{16000}}) {
    const std::vector<std::byte> audio = toneBytes(frames);
    const std::vector<std::byte> image = ToWav(audio);
    const std::vector<std::byte> header = WavHeader(audio.size());
    ASSERT_EQ(header.size(), kWavHeaderSize);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), image.begin())) << frames << " frames";
  }
  EXPECT_EQ(WavHeader(0xFFFFFFFFull - 36).size(), kWavHeaderSize);
}

TEST(WavHeader, AudioTooLongForRiffGetsRf64WithTheTrueSizes) {
  const uint64_t dataBytes = 0x123456789ull * 2;
  const std::vector<std::byte> header = WavHeader(dataBytes);
  EXPECT_EQ(header, Rf64Header(dataBytes));
  ASSERT_EQ(header.size(), 80u);
  EXPECT_EQ(std::memcmp(header.data(), "RF64", 4), 0);
  EXPECT_EQ(readLittleEndian32(header, 4), 0xFFFFFFFFu);
  EXPECT_EQ(std::memcmp(header.data() + 8, "WAVEds64", 8), 0);
  EXPECT_EQ(readLittleEndian64(header, 20), dataBytes + 72);  // everything after the RIFF size field
  EXPECT_EQ(readLittleEndian64(header, 28), dataBytes);
  EXPECT_EQ(readLittleEndian64(header, 36), dataBytes / 2);
  EXPECT_EQ(std::memcmp(header.data() + 48, "fmt ", 4), 0);
  EXPECT_EQ(std::memcmp(header.data() + 72, "data", 4), 0);
  EXPECT_EQ(readLittleEndian32(header, 76), 0xFFFFFFFFu);
}

// libsndfile reads the RF64 form back; a short one shows the layout is right.
TEST(WavHeader, Rf64HeaderReadsBackWithLibsndfile) {
  const std::vector<std::byte> audio = toneBytes(1600);
  std::vector<std::byte> image = Rf64Header(audio.size());
  image.insert(image.end(), audio.begin(), audio.end());
  const testing::SoundFile file = testing::readSoundImage(image);
  EXPECT_EQ(file.info.format, SF_FORMAT_RF64 | SF_FORMAT_PCM_16);
  EXPECT_EQ(file.info.samplerate, 16000);
  EXPECT_EQ(file.info.channels, 1);
  EXPECT_EQ(file.info.frames, 1600);
  ASSERT_EQ(file.samples.size(), 1600u);
  EXPECT_EQ(std::memcmp(file.samples.data(), audio.data(), audio.size()), 0);
}

}  // namespace
}  // namespace vemora
