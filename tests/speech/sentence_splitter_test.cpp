#include "speech/sentence_splitter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vemora {
namespace {

struct SplitCase {
  const char* label;
  std::string text;
  std::vector<std::string> sentences;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

class SplitSentencesCases : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitSentencesCases, CutsAtEachFullStop) {
  const SplitCase& c = GetParam();
  const std::vector<std::string> sentences = SplitSentences(c.text);
  EXPECT_EQ(sentences, c.sentences);
  // Nothing of the text is lost or added.
  std::string joined;
  for (const std::string& sentence : sentences) joined += sentence;
  EXPECT_EQ(joined, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, SplitSentencesCases,
    ::testing::Values(SplitCase{"three", "甲。乙。丙。", {"甲。", "乙。", "丙。"}},
                      SplitCase{"noFullStop", "甲乙丙", {"甲乙丙"}}, SplitCase{"empty", "", {""}},
                      SplitCase{"leadingFullStop", "。甲。", {"。", "甲。"}},
                      SplitCase{"doubledFullStop", "甲。。乙。", {"甲。", "。", "乙。"}},
                      SplitCase{"repeatedSentence", "好。好。再见。", {"好。", "好。", "再见。"}},
                      SplitCase{"sentenceEndingLikeAnEarlierOne", "你好。好。再见。", {"你好。", "好。", "再见。"}},
                      SplitCase{"trailingText", "甲。乙。丙", {"甲。", "乙。", "丙"}},
                      SplitCase{"trailingBlank", "甲。\n", {"甲。", "\n"}},
                      SplitCase{"asciiStopsAreNotSentenceEnds", "Hello. World。ok", {"Hello. World。", "ok"}},
                      SplitCase{"onlyFullStop", "。", {"。"}},
                      // Bytes of the full stop (E3 80 82) never hide in other characters
                      // or in invalid UTF-8, and invalid bytes never hide a full stop.
                      SplitCase{"strayTailBytesOfAFullStop", "甲\x80\x82乙。", {"甲\x80\x82乙。"}},
                      SplitCase{"loneLeadBeforeFullStop", "\xE3。乙。", {"\xE3。", "乙。"}},
                      SplitCase{"cutOffSequenceBeforeFullStop", "\xE3\x80。乙。", {"\xE3\x80。", "乙。"}},
                      SplitCase{"cutOffFourByteSequence", "\xF0\x9F\x98。\xFF", {"\xF0\x9F\x98。", "\xFF"}},
                      SplitCase{"invalidBetweenFullStops", "甲。\xFE\xFF。乙", {"甲。", "\xFE\xFF。", "乙"}},
                      SplitCase{"cutOffSequenceAtEnd", "甲。\xE3\x80", {"甲。", "\xE3\x80"}}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(SplitSentences, ManySentencesKeepTheirOrder) {
  std::string text;
  std::vector<std::string> expected;
  for (int i = 0; i < 2000; ++i) {
    expected.push_back("第" + std::to_string(i) + "句。");
    text += expected.back();
  }
  EXPECT_EQ(SplitSentences(text), expected);
}

}  // namespace
}  // namespace vemora
