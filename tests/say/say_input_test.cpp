// Where the text comes from and how it is read: files and standard input
// in their own encoding (byte-order mark, else UTF-8, else the detector's
// choice or, for a short text, the reading most like Chinese, or
// --input-encoding), arguments as the terminal's
// UTF-8, and bytes that do not decode refused with their offset. What reaches the speech library is
// read from the recording stand-in's log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fake_runtime.h"
#include "say_process.h"
#include "support/sound_file.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;

constexpr const char* kGbkHello = "\xC4\xE3\xBA\xC3\xA1\xA3";  // 你好。 in GBK
constexpr const char* kGbkHelloHex = "c4e3bac3a1a3";
// A BIG5 text long enough for the detector to be sure, of characters written
// alike in both scripts, and its first sentence 天上有山，山中有花草。 in UTF-8.
constexpr const char* kBig5Text =
    "\xA4\xD1\xA4\x57\xA6\xB3\xA4\x73\xA1\x41\xA4\x73\xA4\xA4\xA6\xB3\xAA\xE1\xAF\xF3\xA1\x43\xA4\x48\xA6\x62\xA4\xF4"
    "\xA4\xA4\xA1\x41\xA4\xDF\xA6\x62\xA4\xD1\xA4\x57\xA1\x43\xA4\x6A\xA4\x70\xA5\xDB\xA4\x6C\xA6\x62\xA5\xD0\xA4\xA4"
    "\xA1\x41\xA4\xE9\xA4\xEB\xA6\x62\xA4\x73\xA4\x57\xA1\x43\xA7\x41\xA7\xDA\xA5\x4C\xA6\x6E\xA4\xA3\xA6\x6E\xA1\x48"
    "\xA7\xDA\xA9\x4D\xAA\x42\xA4\xCD\xA6\x62\xAE\x61\xA4\xA4\xAC\xDD\xAA\xE1\xA1\x41\xAC\x4B\xA4\xD1\xAA\xBA\xAA\xE1"
    "\xAB\xDC\xAC\xFC\xA1\x41\xAC\xEE\xA4\xD1\xAA\xBA\xA4\xEB\xAB\xDC\xA9\xFA\xA1\x43";
constexpr const char* kBig5FirstSentenceHex = "e5a4a9e4b88ae69c89e5b1b1efbc8ce5b1b1e4b8ade69c89e88ab1e88d89e38082";

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct InputCase {
  const char* name;
  std::string fileBytes;  // written to DIR/text.txt and given with -f; empty: none
  std::string input;      // standard input
  std::vector<std::string> arguments;
  std::string sessionEncoding;  // text_encoding the session is told
  std::string textHex;          // the bytes TtsTextPut receives
  friend void PrintTo(const InputCase& c, std::ostream* os) { *os << c.name; }
};

class SayInputTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(SayInputTest, TheTextReachesTheSpeechDecoded) {
  const InputCase& c = GetParam();
  const FakeRuntime runtime(FakeRuntime::Modules::Speech);
  TempDir dir;
  std::vector<std::string> arguments{"-o", (dir / "out.wav").string()};
  if (!c.fileBytes.empty()) {
    writeFile(dir / "text.txt", c.fileBytes);
    arguments.insert(arguments.end(), {"-f", (dir / "text.txt").string()});
  }
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const SayResult result = RunSay(arguments, c.input, runtime.Environment("audio=320"));
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string log = runtime.SpeechLog();
  EXPECT_NE(log.find("text_encoding=" + c.sessionEncoding + ","), std::string::npos) << log;
  EXPECT_NE(log.find(" text=" + c.textHex + " "), std::string::npos) << log;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SayInputTest,
    ::testing::Values(InputCase{"GbkFile", kGbkHello, "", {}, "GB2312", kGbkHelloHex},
                      InputCase{"GbkFileToAGbkSession", kGbkHello, "", {"-e", "GBK"}, "GBK", kGbkHelloHex},
                      InputCase{"GbkFileToAUtf8Session", kGbkHello, "", {"-e", "UTF8"}, "UTF8", "e4bda0e5a5bde38082"},
                      InputCase{"GbkStandardInput", "", kGbkHello, {}, "GB2312", kGbkHelloHex},
                      InputCase{"Utf8File", "你好。", "", {"-e", "GBK"}, "GBK", kGbkHelloHex},
                      InputCase{
                          "Utf8FileWithMark", "\xEF\xBB\xBF你好。", "", {"-e", "UTF8"}, "UTF8", "e4bda0e5a5bde38082"},
                      InputCase{"Utf16LeFileWithMark",
                                std::string("\xFF\xFE\x60\x4F\x7D\x59\x02\x30", 8),
                                "",
                                {"-e", "GBK"},
                                "GBK",
                                kGbkHelloHex},
                      InputCase{"Utf16BeFileWithMark",
                                std::string("\xFE\xFF\x4F\x60\x59\x7D\x30\x02", 8),
                                "",
                                {"-e", "UNICODE"},
                                "UNICODE",
                                "604f7d590230"},
                      InputCase{"DetectedBig5File", kBig5Text, "", {"-e", "UTF8"}, "UTF8", kBig5FirstSentenceHex},
                      // Too few for the detector: 你好 in BIG5 reads as BIG5, GB18030 reading it as
                      // private-use characters.
                      InputCase{"ShortBig5File", "\xA7\x41\xA6\x6E", "", {"-e", "UTF8"}, "UTF8", "e4bda0e5a5bd"},
                      // 你好 in GBK, read as BIG5 because the user says so: 斕疑.
                      InputCase{"GivenEncoding",
                                "\xC4\xE3\xBA\xC3",
                                "",
                                {"--input-encoding", "BIG5", "-e", "UTF8"},
                                "UTF8",
                                "e69695e79691"},
                      InputCase{"ArgumentsAreUtf8", "", kGbkHello, {"--", "你好。"}, "GB2312", kGbkHelloHex}),
    [](const auto& param) { return std::string(param.param.name); });

struct RefusalCase {
  const char* name;
  std::string fileBytes;
  std::vector<std::string> arguments;
  int exitStatus;
  std::string message;
  friend void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }
};

class SayInputRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(SayInputRefusalTest, NamesTheOffsetAndSpeaksNothing) {
  const RefusalCase& c = GetParam();
  const FakeRuntime runtime(FakeRuntime::Modules::Speech);
  TempDir dir;
  writeFile(dir / "text.txt", c.fileBytes);
  std::vector<std::string> arguments{"-o", (dir / "out.wav").string(), "-f", (dir / "text.txt").string()};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const SayResult result = RunSay(arguments, {}, runtime.Environment("audio=320"));
  EXPECT_EQ(result.exitStatus, c.exitStatus);
  EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  EXPECT_EQ(entries(dir.path()), std::vector<std::string>{"text.txt"});
  EXPECT_EQ(runtime.SpeechLog().find("TtsTextPut"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SayInputRefusalTest,
    ::testing::Values(
        RefusalCase{"NeitherUtf8NorGb18030", "\xC4\xE3\xBA\xC3\xFF\xA1\xA3", {}, 1, "byte 0xff at byte offset 4"},
        // 你好 in GBK and a cut-off character no candidate encoding reads.
        RefusalCase{"CutInsideACharacter", "\xC4\xE3\xBA\xC3\xE3", {}, 1, "at byte offset 4"},
        RefusalCase{"NotTheGivenEncoding", "ab\xC4\xE3", {"--input-encoding", "UTF-8"}, 1, "at byte offset 2"},
        RefusalCase{
            "UnknownInputEncoding", "ab", {"--input-encoding", "klingon"}, 2, "unknown input encoding \"klingon\""}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SayInputRefusalTest, ArgumentsThatAreNotUtf8AreRefused) {
  const FakeRuntime runtime(FakeRuntime::Modules::Speech);
  TempDir dir;
  const SayResult result =
      RunSay({"-o", (dir / "out.wav").string(), "--", "ab\xC4\xE3"}, {}, runtime.Environment("audio=320"));
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_NE(result.err.find("not valid UTF-8: byte offset 2"), std::string::npos) << result.err;
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

// With the real speech library: a GBK file says what the same text says
// when given as arguments (identical requests give identical samples).
TEST(SayInputTest, AGbkFileIsSpokenLikeTheSameTextInUtf8) {
  TempDir dir;
  writeFile(dir / "text.txt", "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7\xA1\xA3");  // 你好，世界。
  for (const std::vector<std::string>& encoding : {std::vector<std::string>{}, std::vector<std::string>{"-e", "GBK"}}) {
    std::vector<std::string> fromFile{"-o", (dir / "file.wav").string(), "-f", (dir / "text.txt").string()};
    std::vector<std::string> fromArguments{"-o", (dir / "words.wav").string(), "你好，世界。"};
    fromFile.insert(fromFile.end(), encoding.begin(), encoding.end());
    fromArguments.insert(fromArguments.end(), encoding.begin(), encoding.end());
    ASSERT_EQ(RunSay(fromFile).exitStatus, 0);
    ASSERT_EQ(RunSay(fromArguments).exitStatus, 0);
    const SoundFile file = readSound(dir / "file.wav");
    EXPECT_GT(file.peak, 1000);
    EXPECT_EQ(file.samples, readSound(dir / "words.wav").samples);
  }
}

}  // namespace
}  // namespace vemora::testing
