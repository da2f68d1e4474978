// vemora-say --pinyin with the real speech module: for everyday texts with
// numbers, polyphones and an English word it prints the syllables a person
// says, one line per sentence; --dictionary changes them and reports the
// lines it skips.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "reading/daily_cases.h"
#include "say_process.h"
#include "support/temp_dir.h"

namespace {

// Runs vemora-say on `input`, given as a file.
vemora::testing::SayResult say(const vemora::testing::TempDir& dir, std::vector<std::string> arguments,
                               const std::string& input) {
  std::ofstream(dir.path() / "in.txt") << input;
  arguments.insert(arguments.end(), {"-f", (dir.path() / "in.txt").string()});
  return vemora::testing::RunSay(arguments);
}

TEST(SayPinyin, PrintsWhatAPersonSaysForEachSentence) {
  // The texts as one input, a sentence each; one line comes back per sentence.
  std::string input;
  std::string lines;
  for (const vemora::testing::DailyCase& c : vemora::testing::kDailyCases) {
    input += (input.empty() ? "" : "。") + std::string(c.text);
    lines += std::string(c.line) + "\n";
  }
  const vemora::testing::TempDir dir;
  const auto run = say(dir, {"--pinyin", "--dictionary", (dir.path() / "none.txt").string()}, input);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, lines);
  EXPECT_EQ(run.err, "");
}

TEST(SayPinyin, TheDictionaryChangesTheReadingAndItsBadLinesAreReported) {
  const vemora::testing::TempDir dir;
  const auto dictionary = dir.path() / "words.txt";
  std::ofstream(dictionary) << "行长\txing2 zhang3\n\n喵星人\tmiao1 xing1 ren2\nnot a line\n";
  const auto run = say(dir, {"--pinyin", "--dictionary", dictionary.string()}, "银行行长。我是喵星人");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, "yin2 hang2 xing2 zhang3\nwo3 shi4 miao1 xing1 ren2\n");
  EXPECT_EQ(run.err,
            "vemora-say: dictionary: " + dictionary.string() + ":4: no tab between the word and its reading\n");
}

TEST(SayPinyin, ADictionaryNameWithACommaIsRefused) {
  const vemora::testing::TempDir dir;
  const auto run = say(dir, {"--pinyin", "--dictionary", "a,b.txt"}, "你好");
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
}

}  // namespace
