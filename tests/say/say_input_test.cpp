// Where the text comes from and how it is read: files and standard input
// in their own encoding (byte-order mark, else UTF-8, else GB18030, or
// --input-encoding), arguments as the terminal's UTF-8, and bytes that do
// not decode refused with their offset. What reaches the speech library is
// read from the recording stand-in's log.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "fake_runtime.h"
#include "say_process.h"
#include "sound_file.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {
namespace fs = std::filesystem;

constexpr const char* kGbkHello = "\xC4\xE3\xBA\xC3\xA1\xA3";  // 你好。 in GBK
constexpr const char* kGbkHelloHex = "c4e3bac3a1a3";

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
                      // Detection would read these BIG5 bytes as GB18030; named, they decode as BIG5.
                      InputCase{"GivenEncoding",
                                "\xA7\x41\xA6\x6E",
                                "",
                                {"--input-encoding", "BIG5", "-e", "UTF8"},
                                "UTF8",
                                "e4bda0e5a5bd"},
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
        RefusalCase{"CutInsideACharacter", "\xC4\xE3\xBA", {}, 1, "at byte offset 2"},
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
