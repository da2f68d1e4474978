// Text files in their usual encodings become UTF-8: the byte-order mark
// decides, else valid UTF-8, else the detector's choice or, for a short
// text, the reading most like Chinese; a given name overrides; bytes that do
// not decode are an error with their offset.
#include "speech/text_file_decoder.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "support/encoded_text.h"

namespace vemora {
namespace {

using testing::encoded;

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::string given;  // --input-encoding; empty: detect
  std::string utf8;
  std::string encoding;
  std::optional<std::size_t> badOffset;
  friend void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }
};

class TextDecoderTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(TextDecoderTest, DecodesOrNamesTheFirstBadByte) {
  const DecodeCase& c = GetParam();
  const DecodedText decoded = DecodeText(c.bytes, c.given);
  EXPECT_EQ(decoded.encoding, c.encoding);
  if (c.badOffset) {
    ASSERT_FALSE(decoded.ok()) << decoded.utf8;
    EXPECT_EQ(decoded.error->offset, *c.badOffset);
    EXPECT_NE(decoded.error->message.find("byte offset " + std::to_string(*c.badOffset)), std::string::npos)
        << decoded.error->message;
    EXPECT_EQ(decoded.utf8, "");
  } else {
    ASSERT_TRUE(decoded.ok()) << decoded.error->message;
    EXPECT_EQ(decoded.utf8, c.utf8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TextDecoderTest,
    ::testing::Values(
        DecodeCase{"Utf8", "你好。", "", "你好。", "UTF-8", {}},
        DecodeCase{"Ascii", "hello.", "", "hello.", "UTF-8", {}}, DecodeCase{"Empty", "", "", "", "UTF-8", {}},
        DecodeCase{"Utf8WithMark", "\xEF\xBB\xBF你好", "", "你好", "UTF-8", {}},
        DecodeCase{"Utf16LeWithMark", std::string("\xFF\xFE\x60\x4F\x7D\x59", 6), "", "你好", "UTF-16LE", {}},
        DecodeCase{"Utf16BeWithMark", std::string("\xFE\xFF\x4F\x60\x59\x7D", 6), "", "你好", "UTF-16BE", {}},
        DecodeCase{"GbkIsReadAsGb18030", "\xC4\xE3\xBA\xC3\xA1\xA3", "", "你好。", "GB18030", {}},
        DecodeCase{"Gb18030FourByteCharacter", "\xC4\xE3\x95\x32\x82\x36", "", "你𠀀", "GB18030", {}},
        DecodeCase{"InvalidGb18030", "\xC4\xE3\xBA\xC3\xFF\xA1\xA3", "", "", "GB18030", 4},
        // Cut where no candidate reads it (SHIFT_JIS reads C4 E3 BA as ﾄ羲).
        DecodeCase{"GbkCutInsideACharacter", "\xC4\xE3\xBA\xC3\xE3", "", "", "GB18030", 4},
        DecodeCase{"InvalidUtf8AfterItsMark", "\xEF\xBB\xBF你\xFF", "", "", "UTF-8", 6},
        DecodeCase{"Utf16CutInsideACharacter", std::string("\xFF\xFE\x60\x4F\x7D", 5), "", "", "UTF-16LE", 4},
        // Valid UTF-8 read as GBK because the user says so.
        DecodeCase{"GivenEncodingOverrides", "\xE4\xBD\xA0\xE5\xA5\xBD", "GB18030", "浣犲ソ", "GB18030", {}},
        DecodeCase{"GivenGbk", "\xC4\xE3\xBA\xC3", "gbk", "你好", "gbk", {}},
        DecodeCase{"GivenUtf16LeDropsItsMark", std::string("\xFF\xFE\x60\x4F", 4), "UTF-16LE", "你", "UTF-16LE", {}},
        DecodeCase{"GivenUtf8DropsItsMark", "\xEF\xBB\xBF你", "utf8", "你", "utf8", {}},
        DecodeCase{"GivenUtf8RefusesGbk", "ab\xC4\xE3", "UTF-8", "", "UTF-8", 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TextDecoderTest, AnUnknownEncodingIsAnError) {
  EXPECT_FALSE(IsKnownTextEncoding("no-such-encoding"));
  EXPECT_FALSE(IsKnownTextEncoding(""));
  EXPECT_TRUE(IsKnownTextEncoding("GB18030"));
  const DecodedText decoded = DecodeText("abc", "no-such-encoding");
  ASSERT_FALSE(decoded.ok());
  EXPECT_NE(decoded.error->message.find("unknown encoding"), std::string::npos);
}

TEST(TextDecoderTest, Utf8ValidityFollowsTheStandard) {
  struct Case {
    std::string text;
    std::optional<std::size_t> bad;
  };
  for (const Case& c : {Case{"a你😀", {}}, Case{"a\xC0\x80", 1}, Case{"\xED\xA0\x80", 0}, Case{"\xF4\x90\x80\x80", 0},
                        Case{"ab\xE4\xBD", 2}, Case{"\xE0\x9F\xBF", 0}, Case{"\xF0\x8F\xBF\xBF", 0}, Case{"\x80", 0},
                        Case{"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", {}}}) {
    EXPECT_EQ(FirstInvalidUtf8Byte(c.text), c.bad) << ::testing::PrintToString(c.text);
  }
}

// Characters written alike in simplified and traditional script, so the same
// text exists in both encodings; their bytes overlap, and only the
// statistics of the text tell them apart.
constexpr const char* kSameInBothScripts =
    "天上有山，山中有花草。人在水中，心在天上。大小石子在田中，日月在山上。你我他好不好？"
    "我和朋友在家中看花，春天的花很美，秋天的月很明。";

TEST(TextDecoderTest, TheDetectorTellsBig5FromGb18030) {
  for (const char* encoding : {"BIG5", "GB18030"}) {
    const DecodedText decoded = DecodeText(encoded(kSameInBothScripts, encoding));
    ASSERT_TRUE(decoded.ok()) << decoded.error->message;
    EXPECT_EQ(decoded.encoding, encoding);
    EXPECT_EQ(decoded.utf8, kSameInBothScripts);
  }
}

// Texts too short for the detector to be sure of: the reading without
// private-use or unassigned characters whose characters are most common
// wins. Each case also reads without such characters in another candidate
// (GB18030 reads 中文 in BIG5 as kana, 東京都 in SHIFT_JIS as rare Han
// characters; SHIFT_JIS reads GBK as half-width kana and kanji).
struct ShortTextCase {
  const char* name;
  const char* text;
  const char* encoding;  // written in, and expected back
  friend void PrintTo(const ShortTextCase& c, std::ostream* os) { *os << c.name; }
};

class ShortTextTest : public ::testing::TestWithParam<ShortTextCase> {};

TEST_P(ShortTextTest, ReadsInItsOwnEncoding) {
  const ShortTextCase& c = GetParam();
  const DecodedText decoded = DecodeText(encoded(c.text, c.encoding));
  ASSERT_TRUE(decoded.ok()) << decoded.error->message;
  EXPECT_EQ(decoded.encoding, c.encoding);
  EXPECT_EQ(decoded.utf8, c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ShortTextTest,
    ::testing::Values(ShortTextCase{"Big5TwoCharacters", "你好", "BIG5"}, ShortTextCase{"Big5Kana", "中文", "BIG5"},
                      ShortTextCase{"Big5Sentence", "我們今天去看電影。", "BIG5"},
                      ShortTextCase{"Big5Weather", "台灣的天氣很熱。", "BIG5"},
                      ShortTextCase{"Big5Test", "這是一個簡短的測試。", "BIG5"},
                      ShortTextCase{"GbkTwoCharacters", "你好", "GB18030"},
                      ShortTextCase{"GbkSentence", "今天天气很好，我们去公园散步吧。", "GB18030"},
                      ShortTextCase{"GbkLove", "我爱你。", "GB18030"},
                      // Without the weight against Japanese these read as EUC-JP: 裡字。, 中持, 和低各好米.
                      ShortTextCase{"GbkCrisis", "危机。", "GB18030"}, ShortTextCase{"GbkArea", "面积", "GB18030"},
                      ShortTextCase{"GbkPhrase", "下你称攻势", "GB18030"},
                      ShortTextCase{"ShiftJisGreeting", "こんにちは、世界。", "SHIFT_JIS"},
                      ShortTextCase{"ShiftJisKanjiOnly", "東京都", "SHIFT_JIS"},
                      ShortTextCase{"ShiftJisQuestion", "お元気ですか？", "SHIFT_JIS"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(TextDecoderTest, AShortTextThatOnlyReadsAsStrangeCharactersIsRefused) {
  struct Case {
    std::string bytes;
    std::size_t offset;
  };
  // GB18030 alone reads them: FE FE as a private-use character, 81 30 C8 36
  // as U+0378, which is unassigned.
  for (const Case& c : {Case{"\xFE\xFE", 0}, Case{"\xC4\xE3\xBA\xC3\x81\x30\xC8\x36", 4}}) {
    const DecodedText decoded = DecodeText(c.bytes);
    ASSERT_FALSE(decoded.ok()) << ::testing::PrintToString(c.bytes) << " read as " << decoded.encoding << ": "
                               << decoded.utf8;
    EXPECT_EQ(decoded.encoding, "GB18030");
    EXPECT_EQ(decoded.error->offset, c.offset);
    EXPECT_NE(
        decoded.error->message.find("private-use or unassigned character at byte offset " + std::to_string(c.offset)),
        std::string::npos)
        << decoded.error->message;
    EXPECT_EQ(decoded.utf8, "");
  }
}

TEST(TextDecoderTest, ANulByteWithoutAByteOrderMarkIsBinary) {
  struct Case {
    std::string bytes;
    bool binary;
  };
  for (const Case& c : {Case{"plain text", false}, Case{std::string("a\0b", 3), true},
                        // UTF-16 without its mark is not guessed: it is refused as binary.
                        Case{std::string("\x60\x4F\x41\x00", 4), true}, Case{std::string("\xFF\xFE\x41\x00", 4), false},
                        Case{std::string("\xFE\xFF\x00\x41", 4), false}, Case{std::string("\xEF\xBB\xBF\0", 4), false},
                        Case{"", false}}) {
    EXPECT_EQ(LooksBinary(c.bytes), c.binary) << ::testing::PrintToString(c.bytes);
  }
}

}  // namespace
}  // namespace vemora
