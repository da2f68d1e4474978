// RegExp, RegexMatcher and TextBetween: the search pieces under the
// sentence splitter.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "speech/reg_exp.h"
#include "speech/regex_matcher.h"
#include "speech/text_between.h"

namespace vemora {
namespace {

// --- RegExp ---------------------------------------------------------------

TEST(RegExp, ExecuteHonoursIgnoreCaseAndGlobal) {
  RegExp re;
  re.Pattern = "([a-z])(\\d+)";
  re.Global = true;
  re.IgnoreCase = true;

  auto all = re.Execute("a1 B22 甲c333");
  ASSERT_TRUE(all.has_value());
  ASSERT_EQ(all->Count(), 3u);
  EXPECT_EQ(all->Item(1).Value, "B22");
  EXPECT_EQ(all->Item(1).FirstIndex, 3u);
  EXPECT_EQ(all->Item(2).FirstIndex, 10u);  // byte offset, past the three bytes of 甲
  ASSERT_EQ(all->Item(2).SubMatches.size(), 2u);
  EXPECT_EQ(all->Item(2).SubMatches[0].Value, "c");
  EXPECT_EQ(all->Item(2).SubMatches[1].Value, "333");
  EXPECT_EQ(all->Item(2).SubMatches[1].FirstIndex, 11);

  re.IgnoreCase = false;
  EXPECT_EQ(re.Execute("a1 B22 c333")->Count(), 2u);
  re.Global = false;
  EXPECT_EQ(re.Execute("a1 B22 c333")->Count(), 1u);
}

TEST(RegExp, MultilineAnchorsAtEachLine) {
  RegExp re;
  re.Pattern = "^x";
  re.Global = true;
  EXPECT_EQ(re.Execute("x\nx")->Count(), 1u);
  re.Multiline = true;
  EXPECT_EQ(re.Execute("x\nx")->Count(), 2u);
}

TEST(RegExp, UnsetGroupIsEmptyWithNoPosition) {
  RegExp re;
  re.Pattern = "a(b)?";
  const auto matches = re.Execute("a");
  ASSERT_EQ(matches->Count(), 1u);
  ASSERT_EQ(matches->Item(0).SubMatches.size(), 1u);
  EXPECT_EQ(matches->Item(0).SubMatches[0].Value, "");
  EXPECT_EQ(matches->Item(0).SubMatches[0].FirstIndex, -1);
}

TEST(RegExp, EmptyMatchesStepOverWholeCharacters) {
  RegExp re;
  re.Pattern = "x*";
  re.Global = true;
  const auto matches = re.Execute("甲x");
  ASSERT_EQ(matches->Count(), 3u);
  EXPECT_EQ(matches->Item(0).FirstIndex, 0u);
  EXPECT_EQ(matches->Item(1).Value, "x");
  EXPECT_EQ(matches->Item(1).FirstIndex, 3u);
  EXPECT_EQ(matches->Item(2).FirstIndex, 4u);
}

TEST(RegExp, InvalidUtf8InTheSubjectMatchesNothingButHidesNothing) {
  RegExp re;
  re.Pattern = "[。]";
  re.Global = true;
  const auto matches = re.Execute("\xFF。\xE3\x80。\x80\x82");
  ASSERT_TRUE(matches.has_value());
  ASSERT_EQ(matches->Count(), 2u);
  EXPECT_EQ(matches->Item(0).FirstIndex, 1u);
  EXPECT_EQ(matches->Item(1).FirstIndex, 6u);
}

TEST(RegExp, PatternThatDoesNotCompileGivesNoCollection) {
  RegExp re;
  re.Pattern = "(";
  EXPECT_FALSE(re.Execute("(").has_value());
  EXPECT_FALSE(re.CompileError().empty());
  EXPECT_FALSE(re.Replace("(", "x").has_value());
  re.Pattern = "\\(";
  EXPECT_TRUE(re.Execute("(").has_value());
  EXPECT_TRUE(re.CompileError().empty());
}

TEST(RegExp, ReplaceExpandsGroupsAndWholeMatch) {
  RegExp re;
  re.Pattern = "(\\d+)";
  EXPECT_EQ(re.Replace("a1 b22", "<$1>"), "a<1> b22");
  re.Global = true;
  EXPECT_EQ(re.Replace("a1 b22", "<$1>"), "a<1> b<22>");
  EXPECT_EQ(re.Replace("a1 b22", "$&$&"), "a11 b2222");
  EXPECT_EQ(re.Replace("a1 b22", "$$"), "a$ b$");
  EXPECT_EQ(re.Replace("甲。乙", "x"), "甲。乙");
  // Output far longer than the subject.
  EXPECT_EQ(re.Replace("1", std::string(500, 'z')), std::string(500, 'z'));
}

// --- RegexMatcher -------------------------------------------------------

TEST(RegexMatcher, BeforeAnySearchThereIsNothing) {
  RegexMatcher matcher;
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.GetPattern(), "");
  EXPECT_EQ(matcher.SubMatchCount(), 0);
  EXPECT_FALSE(matcher.ReplaceMatches("x").has_value());
  int position = 0;
  EXPECT_EQ(matcher.MatchText(1, &position), "");
  EXPECT_EQ(position, -1);
}

TEST(RegexMatcher, SearchDefaultsIgnoreCaseAndFindAll) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search("b", "aB甲b"));
  EXPECT_EQ(matcher.MatchCount(), 2);
  int position = 0;
  EXPECT_EQ(matcher.MatchText(1, &position), "B");
  EXPECT_EQ(position, 2);
  EXPECT_EQ(matcher.MatchText(2, &position), "b");
  EXPECT_EQ(position, 6);
  EXPECT_EQ(matcher.MatchText(3, &position), "");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(matcher.MatchText(0), "");

  ASSERT_TRUE(matcher.Search("b", "aB甲b", /*caseSensitive=*/true));
  EXPECT_EQ(matcher.MatchCount(), 1);
  ASSERT_TRUE(matcher.Search("b", "aB甲b", false, true, /*global=*/false));
  EXPECT_EQ(matcher.MatchCount(), 1);
}

TEST(RegexMatcher, QuoteEscapesStandForDoubleQuotesOnlyWhenAsked) {
  RegexMatcher matcher;
  const std::string subject = "say \"hi\" and \"yo\"";
  ASSERT_TRUE(matcher.Search("#引号(\\w+)#引号", subject, false, true, true, /*quoteEscapes=*/true));
  EXPECT_EQ(matcher.GetPattern(), "\"(\\w+)\"");
  EXPECT_EQ(matcher.MatchCount(), 2);
  EXPECT_EQ(matcher.SubMatchCount(), 1);
  int position = 0;
  EXPECT_EQ(matcher.SubMatchText(2, 1, &position), "yo");
  EXPECT_EQ(position, 15);
  EXPECT_EQ(matcher.SubMatchText(2, 2, &position), "");
  EXPECT_EQ(position, -1);
  EXPECT_EQ(matcher.ReplaceMatches("[$1]"), "say [hi] and [yo]");

  ASSERT_TRUE(matcher.Search("#引号(\\w+)#引号", subject));
  EXPECT_EQ(matcher.GetPattern(), "#引号(\\w+)#引号");
  EXPECT_EQ(matcher.MatchCount(), 0);
}

TEST(RegexMatcher, FailedSearchForgetsThePreviousMatches) {
  RegexMatcher matcher;
  ASSERT_TRUE(matcher.Search("[。]", "甲。乙。"));
  EXPECT_EQ(matcher.MatchCount(), 2);
  EXPECT_FALSE(matcher.Search("[", "甲。乙。"));
  EXPECT_EQ(matcher.MatchCount(), 0);
  EXPECT_EQ(matcher.subject(), "甲。乙。");
}

// --- TextBetween ----------------------------------------------------------

struct BetweenCase {
  const char* label;
  std::string text;
  std::string start;
  std::string end;
  int startPosition;
  bool caseInsensitive;
  std::string expected;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const BetweenCase& c, std::ostream* os) { *os << c.label; }

class TextBetweenCases : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenCases, CutsBetweenMarkers) {
  const BetweenCase& c = GetParam();
  EXPECT_EQ(TextBetween(c.text, c.start, c.end, c.startPosition, c.caseInsensitive), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenCases,
    ::testing::Values(BetweenCase{"emptyStartCutsFromTheBeginning", "甲乙丙。丁。", "", "。", 0, false, "甲乙丙"},
                      BetweenCase{"emptyStartIgnoresStartPosition", "甲乙丙。丁。", "", "。", 5, false, "甲乙丙"},
                      BetweenCase{"emptyStartPastTheEndFindsNothing", "甲。", "", "。", 7, false, ""},
                      BetweenCase{"startPositionSkipsEarlierMarkers", "a[1]b[2]", "[", "]", 4, false, "2"},
                      BetweenCase{"startPositionBelowOneCountsAsOne", "a[1]b[2]", "[", "]", -3, false, "1"},
                      BetweenCase{"startPositionPastTheEnd", "a[1]", "[", "]", 9, false, ""},
                      BetweenCase{"absentStartMarker", "abc", "x", "c", 0, false, ""},
                      BetweenCase{"absentEndMarker", "abc", "a", "x", 0, false, ""},
                      BetweenCase{"endMarkerOnlyBeforeTheStart", "]a[", "[", "]", 0, false, ""},
                      BetweenCase{"adjacentMarkers", "abc", "a", "b", 0, false, ""},
                      BetweenCase{"multibyteMarkers", "前「中文」后", "「", "」", 0, false, "中文"},
                      BetweenCase{"caseInsensitiveAscii", "<b>Bold</B>", "<B>", "</b>", 0, true, "Bold"},
                      BetweenCase{"caseSensitiveByDefault", "<b>Bold</B>", "<B>", "</b>", 0, false, ""},
                      BetweenCase{"foldsAsciiOnly", "ÄxÖ", "ä", "ö", 0, true, ""},
                      // 乙 is E4 B9 99; a marker made of its last two bytes must not match
                      // from inside it, nor one made of its first two bytes end inside it.
                      BetweenCase{"noMatchFromInsideACharacter", "乙X丙", "\xB9\x99", "丙", 0, false, ""},
                      BetweenCase{"noMatchEndingInsideACharacter", "<乙>", "<", "\xE4\xB9", 0, false, ""},
                      BetweenCase{"strayContinuationBytesAreCharacters", "甲\xB9\x99X丙", "\xB9\x99", "丙", 0, false,
                                  "X"},
                      // 乙 cut off after E4 B9 is one character, as the UTF-8 reader reads it.
                      BetweenCase{"noMatchFromInsideACutOffCharacter", "\xE4\xB9X丙", "\xB9", "丙", 0, false, ""},
                      BetweenCase{"quoteEscapesInMarkers", "say \"hi\" now", "#引号", "#引号", 0, false, "hi"},
                      BetweenCase{"quoteEscapesNotAppliedToText", "a#引号b#引号c", "#引号", "#引号", 0, false, ""}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(FindText, PositionsAreOneBasedBytesAndMinusOneWhenAbsent) {
  EXPECT_EQ(FindText("甲乙", "乙"), 4);
  EXPECT_EQ(FindText("甲乙", "乙", 2), 4);  // from inside 甲 on to the next character
  EXPECT_EQ(FindText("甲乙", "甲", 2), -1);
  EXPECT_EQ(FindText("乙\xB9\x99", "\xB9\x99"), 4);  // not inside 乙 (E4 B9 99), but the stray bytes after it
  EXPECT_EQ(FindText("甲乙", ""), 1);
  EXPECT_EQ(FindText("甲乙", "", 6), 1);
  EXPECT_EQ(FindText("甲乙", "", 7), -1);
  EXPECT_EQ(FindText("", ""), -1);
  EXPECT_EQ(FindText("aBc", "b", 1, true), 2);
  EXPECT_EQ(FindText("aBc", "b"), -1);
}

}  // namespace
}  // namespace vemora
