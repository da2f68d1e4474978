// Long sentences cut into pieces at clause marks: the pieces give back the
// sentence, none is longer than the limit, and a cut falls after a clause
// mark where there is one.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "speech/spoken_pieces.h"
#include "speech/text_file_decoder.h"

namespace vemora {
namespace {

std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    if (!FirstInvalidUtf8Byte(text.substr(i, length)).has_value() && i + length <= text.size()) {
      i += length;
    } else {
      i += 1;
    }
  }
  return count;
}

std::string repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string out;
  for (const std::string& piece : pieces) out += piece;
  return out;
}

struct CutCase {
  const char* name;
  std::string sentence;
  std::size_t limit;
  std::vector<std::string> pieces;
  std::size_t first = kFirstPieceCharacters;  // the first piece's limit; above `limit` it is `limit`
  friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class CutLongSentenceTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutLongSentenceTest, GivesThesePieces) {
  const CutCase& c = GetParam();
  EXPECT_EQ(CutLongSentence(c.sentence, c.limit, c.first), c.pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutLongSentenceTest,
    ::testing::Values(
        CutCase{"within_the_limit", "今天天气很好。", 7, {"今天天气很好。"}}, CutCase{"empty", "", 5, {""}},
        CutCase{"after_the_last_comma_that_fits", "一二，三四，五六七八。", 6, {"一二，三四，", "五六七八。"}},
        CutCase{"each_clause_mark", "甲乙；丙丁、戊己：庚辛！", 3, {"甲乙；", "丙丁、", "戊己：", "庚辛！"}},
        CutCase{"ascii_marks_and_blanks", "one two, three", 5, {"one ", "two, ", "three"}},
        CutCase{"no_mark_cuts_at_the_limit_on_a_character", "一二三四五六七", 3, {"一二三", "四五六", "七"}},
        CutCase{"invalid_bytes_are_characters", "\xff\xfe一\xe4", 2, {"\xff\xfe", "一\xe4"}},
        // As the UTF-8 reader reads it: 你 cut off after E4 BD is one character.
        CutCase{"a_cut_off_sequence_is_one_character", "\xe4\xbd一二", 1, {"\xe4\xbd", "一", "二"}},
        CutCase{"a_mark_right_at_the_limit", "一二三，四", 4, {"一二三，", "四"}},
        CutCase{"a_short_first_piece_then_longer_ones",
                "一二，三四五六，七八九十一二。",
                8,
                {"一二，", "三四五六，", "七八九十一二。"},
                3},
        CutCase{"a_first_piece_without_a_mark", "一二三四五六七八九", 5, {"一二", "三四五六七", "八九"}, 2},
        CutCase{"within_the_first_limit_stays_whole", "一二三", 5, {"一二三"}, 3}),
    [](const ::testing::TestParamInfo<CutCase>& testCase) { return std::string(testCase.param.name); });

TEST(CutLongSentence, ASentenceOfTwoHundredThousandCharactersComesBackWholeInBoundedPieces) {
  // Clauses of varying length, and one long stretch with no mark at all.
  std::string sentence;
  for (int i = 0; sentence.size() < 3 * 150000; ++i) {
    sentence += repeat("天", 1 + (i * 37) % 90);
    sentence += (i % 3 == 0) ? "，" : "、";
  }
  sentence += repeat("长", 5000);
  sentence += "。";
  ASSERT_GE(characters(sentence), 150000u);

  const std::vector<std::string> pieces = CutLongSentence(sentence);
  ASSERT_GT(pieces.size(), characters(sentence) / kMaxPieceCharacters);
  EXPECT_EQ(joined(pieces), sentence);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_LE(characters(pieces[i]), kMaxPieceCharacters) << "piece " << i;
    EXPECT_FALSE(FirstInvalidUtf8Byte(pieces[i]).has_value()) << "piece " << i << " splits a character";
  }
  // Where the clauses are short, every cut is after a clause mark.
  for (std::size_t i = 0; i + 1 < pieces.size() / 2; ++i) {
    const std::string& piece = pieces[i];
    EXPECT_TRUE(piece.ends_with("，") || piece.ends_with("、")) << "piece " << i;
  }
}

// A line of 57,000 characters without a mark started slowly: its first
// piece was as long as any. Now it starts with a short one; a sentence
// within that length stays whole.
TEST(CutLongSentence, ALongSentenceStartsWithAShortPiece) {
  const std::string line = repeat("天", 57000);
  const std::vector<std::string> pieces = CutLongSentence(line);
  ASSERT_GE(pieces.size(), 2u);
  EXPECT_EQ(characters(pieces[0]), kFirstPieceCharacters);
  EXPECT_EQ(characters(pieces[1]), kMaxPieceCharacters);
  EXPECT_EQ(joined(pieces), line);

  // With clause marks, the first piece ends after the last one that fits.
  const std::string clauses = repeat("天天天天天天天，", 40);  // 8 characters each
  EXPECT_EQ(CutLongSentence(clauses)[0], repeat("天天天天天天天，", kFirstPieceCharacters / 8));

  EXPECT_EQ(CutLongSentence(repeat("天", kFirstPieceCharacters)).size(), 1u);
  EXPECT_EQ(CutLongSentence(repeat("天", kFirstPieceCharacters + 1)).size(), 2u);
}

TEST(SplitSpokenPieces, SentencesKeepTheirOrderAndLongOnesAreCut) {
  const std::string longSentence = repeat("好", 25) + "，" + repeat("好", 10) + "。";
  const std::string text = "第一句。" + longSentence + "最后";
  const std::vector<std::string> pieces = SplitSpokenPieces(text, 30);
  EXPECT_EQ(pieces, (std::vector<std::string>{"第一句。", repeat("好", 25) + "，", repeat("好", 10) + "。", "最后"}));
}

}  // namespace
}  // namespace vemora
