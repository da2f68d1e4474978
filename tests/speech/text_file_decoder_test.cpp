// Text files in their usual encodings become UTF-8: the byte-order mark
// decides, else valid UTF-8, else the detector's choice or GB18030; a given
// name overrides; bytes that do not decode are an error with their offset.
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
        DecodeCase{"GbkCutInsideACharacter", "\xC4\xE3\xBA", "", "", "GB18030", 2},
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

TEST(TextDecoderTest, WhenTheDetectorIsUnsureTheTextIsGb18030) {
  // Two BIG5 characters are too few to tell; GB18030 reads them as others.
  const DecodedText decoded = DecodeText("\xA7\x41\xA6\x6E");
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.encoding, "GB18030");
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
