// The answers that need no speech: the sentence list, the voice list, help
// and the command-line errors.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "speech/voices.h"
#include "say_process.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) result.push_back(line);
  return result;
}

struct SplitCase {
  const char* name;
  std::vector<std::string> arguments;  // after --split
  std::string input;                   // standard input
  std::vector<std::string> expected;   // one JSON string a line
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class SplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTest, PrintsOneJsonStringPerSentence) {
  const SplitCase& c = GetParam();
  std::vector<std::string> arguments{"--split"};
  arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
  const SayResult result = RunSay(arguments, c.input);
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(lines(result.out), c.expected);
  EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitTest,
    ::testing::Values(SplitCase{"FullStops", {"--", "甲。乙。丙。"}, "", {"\"甲。\"", "\"乙。\"", "\"丙。\""}},
                      SplitCase{"TrailingText", {"--", "甲。乙"}, "", {"\"甲。\"", "\"乙\""}},
                      SplitCase{"EmptySentences", {"--", "。甲。。"}, "", {"\"。\"", "\"甲。\"", "\"。\""}},
                      SplitCase{"NothingAfterDoubleDash", {"--"}, "ignored。", {"\"\""}},
                      SplitCase{"EmptyAfterDoubleDash", {"--", ""}, "ignored。", {"\"\""}},
                      SplitCase{"OptionsAfterDoubleDashAreText", {"--", "-v", "x。"}, "", {"\"-v x。\""}},
                      SplitCase{
                          "WordsJoinedBySpaces", {"你好", "世界。", "再见"}, "", {"\"你好 世界。\"", "\" 再见\""}},
                      SplitCase{"StandardInput", {}, "甲。乙。", {"\"甲。\"", "\"乙。\""}},
                      SplitCase{"GbkStandardInput", {}, "\xC4\xE3\xA1\xA3\xBA\xC3", {"\"你。\"", "\"好\""}},
                      SplitCase{"EscapedCharacters",
                                {},
                                "say \"hi\"\\\n\t\r\x01\x1f。",
                                {"\"say \\\"hi\\\"\\\\\\n\\t\\r\\u0001\\u001f。\""}},
                      SplitCase{"ValidUtf8KeptAsIs", {}, "é😀。", {"\"é😀。\""}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SplitTest, ReadsTheTextFileWithoutByteOrderMark) {
  TempDir dir;
  std::ofstream(dir / "text.txt") << "\xEF\xBB\xBF"
                                  << "一。二。";
  const SayResult result = RunSay({"--split", "-f", (dir / "text.txt").string()});
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(lines(result.out), (std::vector<std::string>{"\"一。\"", "\"二。\""}));
}

TEST(ListVoicesTest, PrintsTheSeventeenVoicesOfTheVoiceTable) {
  const SayResult result = RunSay({"--list-voices"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  const std::vector<std::string> output = lines(result.out);
  ASSERT_EQ(output.size(), kVoices.size());
  for (std::size_t i = 0; i < kVoices.size(); ++i) {
    const Voice& voice = kVoices[i];
    EXPECT_EQ(output[i], std::to_string(i) + "\t" + std::string(voice.name) + "\t" + std::string(voice.displayText) +
                             "\t" + std::string(voice.description));
  }
  EXPECT_EQ(output[0], "0\txiaoyan\t普通话_小燕_青年女声\tMandarin, female, standard");
  EXPECT_EQ(output[16].substr(0, 8), "16\tjohn\t");
}

TEST(HelpTest, PrintsUsageAndSucceeds) {
  for (const char* option : {"-h", "--help"}) {
    const SayResult result = RunSay({option});
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("Usage: vemora-say"), std::string::npos);
    EXPECT_NE(result.out.find("--list-voices"), std::string::npos);
  }
}

}  // namespace
}  // namespace vemora::testing
