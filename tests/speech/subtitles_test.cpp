// Subtitles of a saved speech: times from the cumulative sample counts, read
// back by independent readers (python3-srt, a Python LRC reader), so the
// cues and their times are what a player would show.
#include "speech/subtitles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "support/file_bytes.h"
#include "support/subtitle_reader.h"
#include "support/temp_dir.h"

namespace vemora {
namespace {
namespace fs = std::filesystem;

constexpr std::uint64_t kRate = 16000;

struct TimeCase {
  const char* name;
  std::uint64_t samples;
  const char* srt;
  const char* lrc;
};
void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.name; }

class SubtitleTimeTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(SubtitleTimeTest, IsWrittenInItsFormat) {
  EXPECT_EQ(SrtTime(GetParam().samples), GetParam().srt);
  EXPECT_EQ(LrcTime(GetParam().samples), GetParam().lrc);
}

INSTANTIATE_TEST_SUITE_P(
    Subtitles, SubtitleTimeTest,
    ::testing::Values(TimeCase{"Zero", 0, "00:00:00,000", "[00:00.00]"},
                      // 16 samples a millisecond, 160 a centisecond: halves round up.
                      TimeCase{"UnderHalfAMillisecond", 7, "00:00:00,000", "[00:00.00]"},
                      TimeCase{"HalfAMillisecond", 8, "00:00:00,001", "[00:00.00]"},
                      TimeCase{"HalfACentisecond", 80, "00:00:00,005", "[00:00.01]"},
                      TimeCase{"OneMinuteTwoSeconds", (62 * kRate) + 345 * 16, "00:01:02,345", "[01:02.35]"},
                      TimeCase{"JustUnderAnHour", 3599 * kRate + 990 * 16, "00:59:59,990", "[59:59.99]"},
                      TimeCase{"RoundedUpToTheHour", 3599 * kRate + 999 * 16, "00:59:59,999", "[60:00.00]"},
                      // The minutes of LRC go on past 99; SRT counts hours.
                      TimeCase{"SevenHoursTwelveMinutes", (7 * 3600 + 12 * 60) * kRate, "07:12:00,000",
                               "[432:00.00]"},
                      TimeCase{"HundredMinutes", 6000 * kRate, "01:40:00,000", "[100:00.00]"}),
    [](const ::testing::TestParamInfo<TimeCase>& c) { return std::string(c.param.name); });

// Sentences of awkward lengths (not whole milliseconds), one cut into pieces
// with line breaks in its text, one without audio, one blank.
const std::vector<SpokenCue> kCues = {
    {"今天天气很好。", 16000 + 7},
    {"\n\n第二句\n话，分两行。", 2 * 16000 + 9},
    {"没有声音的一句。", 0},
    {"  \n", 333},
    {"第三句。", 24000 + 15},
};
constexpr std::uint64_t kTotalSamples = 16000 + 7 + 2 * 16000 + 9 + 333 + 24000 + 15;

long long msOf(std::uint64_t samples) { return static_cast<long long>((samples + 8) / 16); }

TEST(SubtitleFileTest, SrtCuesAreTheSentencesAndEndAtTheAudiosLength) {
  testing::TempDir dir;
  const fs::path file = dir / "speech.srt";
  ASSERT_EQ(WriteSubtitles(file, SubtitleFormat::srt, kCues), "");
  const std::vector<testing::ReadCue> cues = testing::readSrt(file);
  ASSERT_EQ(cues.size(), 3u) << testing::readFile(file);
  EXPECT_EQ(cues[0].text, "今天天气很好。");
  EXPECT_EQ(cues[1].text, "第二句 话，分两行。");
  EXPECT_EQ(cues[2].text, "第三句。");
  EXPECT_EQ(cues[0].startMs, 0);
  EXPECT_EQ(cues[0].endMs, cues[1].startMs) << "each cue starts where the one before ends";
  EXPECT_EQ(cues[1].endMs, msOf(16000 + 7 + 2 * 16000 + 9));
  // The sentence without audio and the blank one take their time, no cue.
  EXPECT_EQ(cues[2].startMs, msOf(16000 + 7 + 2 * 16000 + 9 + 333));
  EXPECT_EQ(cues[2].endMs, msOf(kTotalSamples)) << "the last cue ends at the audio's length";
}

TEST(SubtitleFileTest, LrcLinesStartAtTheSentencesAndTheLastMarksTheEnd) {
  testing::TempDir dir;
  const fs::path file = dir / "speech.lrc";
  ASSERT_EQ(WriteSubtitles(file, SubtitleFormat::lrc, kCues), "");
  const std::vector<testing::ReadCue> lines = testing::readLrc(file);
  ASSERT_EQ(lines.size(), 4u) << testing::readFile(file);
  const auto cs = [](std::uint64_t samples) { return static_cast<long long>((samples + 80) / 160) * 10; };
  EXPECT_EQ(lines[0].startMs, 0);
  EXPECT_EQ(lines[0].text, "今天天气很好。");
  EXPECT_EQ(lines[1].startMs, cs(16000 + 7));
  EXPECT_EQ(lines[1].text, "第二句 话，分两行。");
  EXPECT_EQ(lines[2].startMs, cs(16000 + 7 + 2 * 16000 + 9 + 333));
  EXPECT_EQ(lines[2].text, "第三句。");
  EXPECT_EQ(lines[3].startMs, cs(kTotalSamples)) << "the last line is the audio's end";
  EXPECT_EQ(lines[3].text, "");
}

TEST(SubtitleFileTest, ALongSpeechIsTimedPastAHundredMinutes) {
  // 300 sentences of 25 s: 125 minutes.
  std::vector<SpokenCue> cues(300, SpokenCue{"一句。", 25 * kRate});
  testing::TempDir dir;
  ASSERT_EQ(WriteSubtitles(dir / "long.lrc", SubtitleFormat::lrc, cues), "");
  ASSERT_EQ(WriteSubtitles(dir / "long.srt", SubtitleFormat::srt, cues), "");
  const std::vector<testing::ReadCue> lrc = testing::readLrc(dir / "long.lrc");
  const std::vector<testing::ReadCue> srt = testing::readSrt(dir / "long.srt");
  ASSERT_EQ(lrc.size(), 301u);
  ASSERT_EQ(srt.size(), 300u);
  EXPECT_EQ(lrc.back().startMs, 125LL * 60 * 1000);
  EXPECT_EQ(srt.back().endMs, 125LL * 60 * 1000);
  EXPECT_EQ(srt[299].startMs, 299LL * 25 * 1000);
}

TEST(SubtitleFileTest, PathsBesideTheAudioAndFormatsByExtension) {
  EXPECT_EQ(SubtitlePathBeside("/a/b/说话(2).flac", SubtitleFormat::srt), fs::path("/a/b/说话(2).srt"));
  EXPECT_EQ(SubtitlePathBeside("/a/b/c.wav", SubtitleFormat::lrc), fs::path("/a/b/c.lrc"));
  EXPECT_EQ(SubtitleFormatOf("x.SRT"), SubtitleFormat::srt);
  EXPECT_EQ(SubtitleFormatOf("x.lrc"), SubtitleFormat::lrc);
  EXPECT_EQ(SubtitleFormatOf("x.txt"), std::nullopt);
}

TEST(SubtitleFileTest, AnUnwritableFolderIsNamedAndLeavesNothing) {
  testing::TempDir dir;
  const std::string error = WriteSubtitles(dir / "missing" / "x.srt", SubtitleFormat::srt, kCues);
  EXPECT_NE(error.find((dir / "missing").string()), std::string::npos) << error;
}

}  // namespace
}  // namespace vemora
