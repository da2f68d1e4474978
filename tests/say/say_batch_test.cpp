// Many files at once: vemora-say --output-dir DIR -f FILE -f FILE … writes
// one output per readable input, distinct for same-named inputs, never over
// an existing file without --force; a file that cannot be read is named and
// the others still run, and the exit status says one failed. Subtitles of a
// single output, read back by python3-srt.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "say_process.h"
#include "support/file_bytes.h"
#include "support/sound_file.h"
#include "support/subtitle_reader.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;

void writeText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class SayBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeText(dir_ / "a" / "ch1.txt", "第一章开头的话说得长一些，好和另一章分开。第二句。");
    writeText(dir_ / "b" / "ch1.txt", "另一章。");
    fs::create_directories(dir_ / "a folder.txt");
  }
  SayResult batch(std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"--output-dir", out_.string(),    "--format",
                                          "flac",         "-f",             (dir_ / "a" / "ch1.txt").string(),
                                          "-f",           missing_.string(), "-f",
                                          (dir_ / "b" / "ch1.txt").string(), "-f", (dir_ / "a folder.txt").string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunSay(arguments);
  }

  TempDir dir_;
  const fs::path out_ = dir_ / "out";
  const fs::path missing_ = dir_ / "missing.txt";
};

TEST_F(SayBatchTest, OneOutputPerGoodFileTheBadOnesNamedAndExitOne) {
  const SayResult result = batch();
  EXPECT_EQ(result.exitStatus, 1) << result.err;
  EXPECT_NE(result.err.find(missing_.string()), std::string::npos) << result.err;
  EXPECT_NE(result.err.find((dir_ / "a folder.txt").string()), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("2 of 4 files failed"), std::string::npos) << result.err;
  // Same-named inputs get distinct outputs, in the order given; no temporary file is left.
  ASSERT_EQ(entries(out_), (std::vector<std::string>{"ch1(2).flac", "ch1.flac"}));
  const SoundFile first = readSound(out_ / "ch1.flac");
  const SoundFile second = readSound(out_ / "ch1(2).flac");
  EXPECT_EQ(first.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_FLAC);
  EXPECT_EQ(first.info.samplerate, 16000);
  EXPECT_GT(first.peak, 1000);
  EXPECT_GT(second.peak, 1000);
  EXPECT_GT(first.samples.size(), 2 * second.samples.size()) << "each output holds its own file's speech";

  // Nothing is overwritten without --force: each taken output is named.
  const std::string before = readFile(out_ / "ch1.flac");
  const SayResult again = batch();
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
  EXPECT_NE(again.err.find("4 of 4 files failed"), std::string::npos) << again.err;
  EXPECT_EQ(readFile(out_ / "ch1.flac"), before);
  EXPECT_EQ(entries(out_), (std::vector<std::string>{"ch1(2).flac", "ch1.flac"}));

  // With --force they are replaced, each in one step.
  fs::remove(out_ / "ch1(2).flac");
  const SayResult forced = batch({"--force"});
  EXPECT_EQ(forced.exitStatus, 1) << "the unreadable files still fail";
  EXPECT_NE(forced.err.find("2 of 4 files failed"), std::string::npos) << forced.err;
  EXPECT_EQ(entries(out_), (std::vector<std::string>{"ch1(2).flac", "ch1.flac"}));
  EXPECT_EQ(readSound(out_ / "ch1.flac").samples.size(), first.samples.size());
}

TEST_F(SayBatchTest, AllGoodFilesExitZero) {
  const SayResult result = RunSay({"--output-dir", out_.string(), "-f", (dir_ / "a" / "ch1.txt").string(), "-f",
                                   (dir_ / "b" / "ch1.txt").string()});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(entries(out_), (std::vector<std::string>{"ch1(2).wav", "ch1.wav"})) << "WAV unless --format says";
}

// With --subtitle-format, each output gets its subtitles beside it, named
// after it, its cues the sentences of its own file and ending at its audio's
// end; they are left alone without --force like the outputs.
TEST_F(SayBatchTest, SubtitleFormatWritesSubtitlesBesideEachOutput) {
  const std::vector<std::string> first = {"第一章开头的话说得长一些，好和另一章分开。", "第二句。"};
  auto run = [&](const char* format, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments = {"--output-dir", out_.string(), "--subtitle-format", format,
                                          "-f", (dir_ / "a" / "ch1.txt").string(), "-f",
                                          (dir_ / "b" / "ch1.txt").string()};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return RunSay(arguments);
  };
  const SayResult result = run("srt");
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(entries(out_), (std::vector<std::string>{"ch1(2).srt", "ch1(2).wav", "ch1.srt", "ch1.wav"}));
  const std::vector<ReadCue> cues = readSrt(out_ / "ch1.srt");
  ASSERT_EQ(cues.size(), first.size());
  for (std::size_t i = 0; i < cues.size(); ++i) EXPECT_EQ(cues[i].text, first[i]);
  EXPECT_EQ(cues.back().endMs, (static_cast<long long>(readSound(out_ / "ch1.wav").samples.size()) + 8) / 16)
      << "the last cue ends at its own output's end";
  const std::vector<ReadCue> other = readSrt(out_ / "ch1(2).srt");
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].text, "另一章。");

  // Taken subtitles are refused as taken outputs are.
  fs::remove(out_ / "ch1.wav");
  const SayResult again = run("srt");
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_NE(again.err.find((out_ / "ch1.srt").string() + "\" exists"), std::string::npos) << again.err;

  const SayResult lrc = run("LRC", {"--force"});
  ASSERT_EQ(lrc.exitStatus, 0) << lrc.err;
  EXPECT_EQ(readLrc(out_ / "ch1.lrc").size(), first.size() + 1) << "its cues and the empty last line";
}

struct UsageCase {
  const char* name;
  std::vector<std::string> arguments;
  const char* message;
};
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }
class SayBatchUsageTest : public ::testing::TestWithParam<UsageCase> {};

TEST_P(SayBatchUsageTest, IsAUsageError) {
  const SayResult result = RunSay(GetParam().arguments);
  EXPECT_EQ(result.exitStatus, 2);
  EXPECT_NE(result.err.find(GetParam().message), std::string::npos) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    SayBatch, SayBatchUsageTest,
    ::testing::Values(UsageCase{"SeveralFilesWithoutAFolder", {"-f", "a.txt", "-f", "b.txt"}, "need --output-dir"},
                      UsageCase{"AFolderWithoutFiles", {"--output-dir", "out", "text"}, "needs the text files"},
                      UsageCase{"AFolderAndAnOutput", {"--output-dir", "out", "-f", "a", "-o", "x.wav"}, "not both"},
                      UsageCase{"AnUnknownFormat", {"--output-dir", "out", "-f", "a", "--format", "aac"}, "aac"},
                      UsageCase{"FormatWithoutAFolder", {"-o", "x.wav", "--format", "flac"}, "--format needs"},
                      UsageCase{"UnknownSubtitles", {"-o", "x.wav", "--subtitles", "x.txt"}, ".srt or .lrc"},
                      UsageCase{"SubtitleFormatWithoutAFolder",
                                {"-o", "x.wav", "--subtitle-format", "srt"},
                                "--subtitle-format needs --output-dir"},
                      UsageCase{"AnUnknownSubtitleFormat",
                                {"--output-dir", "out", "-f", "a", "--subtitle-format", "ass"},
                                "give srt or lrc"},
                      UsageCase{"OneSubtitleFileForABatch",
                                {"--output-dir", "out", "-f", "a", "--subtitles", "a.srt"},
                                "--subtitle-format"}),
    [](const ::testing::TestParamInfo<UsageCase>& c) { return std::string(c.param.name); });

TEST(SaySubtitlesTest, SrtCuesAreTheSentencesAndEndAtTheAudiosLength) {
  TempDir dir;
  const std::vector<std::string> sentences = {"你好，世界。", "今天天气很好。", "再见。"};
  const SayResult result = RunSay({"-o", (dir / "out.wav").string(), "--subtitles", (dir / "out.srt").string(),
                                   sentences[0] + sentences[1] + sentences[2]});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const SoundFile sound = readSound(dir / "out.wav");
  const std::vector<ReadCue> cues = readSrt(dir / "out.srt");
  ASSERT_EQ(cues.size(), sentences.size());
  long long end = 0;
  for (std::size_t i = 0; i < cues.size(); ++i) {
    EXPECT_EQ(cues[i].text, sentences[i]);
    EXPECT_EQ(cues[i].startMs, end);
    EXPECT_GT(cues[i].endMs, cues[i].startMs + 200) << "each sentence takes its time";
    end = cues[i].endMs;
  }
  EXPECT_EQ(end, (static_cast<long long>(sound.samples.size()) + 8) / 16) << "the last ends at the audio's end";
}

}  // namespace
}  // namespace vemora::testing
