#include "speech/sentence_encoding.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace vemora {
namespace {

struct EncodingCase {
  const char* label;
  std::string utf8;
  std::string encodingName;
  std::string bytes;
  std::string encoding;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.label; }

class EncodeSentenceCases : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodeSentenceCases, ConvertsOrFallsBackToUtf8) {
  const EncodingCase& c = GetParam();
  const EncodedSentence result = EncodeSentence(c.utf8, c.encodingName);
  EXPECT_EQ(result.encoding, c.encoding);
  EXPECT_EQ(result.bytes, c.bytes);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Encodings, EncodeSentenceCases,
    ::testing::Values(EncodingCase{"gb2312", "你好。", "GB2312", "\xC4\xE3\xBA\xC3\xA1\xA3", "GB2312"},
                      EncodingCase{"emptyNameIsGb2312", "你好。", "", "\xC4\xE3\xBA\xC3\xA1\xA3", "GB2312"},
                      EncodingCase{"gbk", "你好。", "GBK", "\xC4\xE3\xBA\xC3\xA1\xA3", "GBK"},
                      EncodingCase{"nameInAnyCase", "你好。", "gbk", "\xC4\xE3\xBA\xC3\xA1\xA3", "GBK"},
                      EncodingCase{"gb18030", "你好。", "GB18030", "\xC4\xE3\xBA\xC3\xA1\xA3", "GB18030"},
                      EncodingCase{"big5", "臺灣。", "BIG5", "\xBB\x4F\xC6\x57\xA1\x43", "BIG5"},
                      EncodingCase{"utf8", "你好。", "UTF8", "你好。", "UTF8"},
                      EncodingCase{"unicodeIsUtf16LeWithoutBom", "你好。", "UNICODE", "\x60\x4F\x7D\x59\x02\x30",
                                   "UNICODE"},
                      EncodingCase{"unicodeKeepsZeroBytes", "Ab", "UNICODE", "A\0b\0"s, "UNICODE"},
                      EncodingCase{"traditionalInGbkOnly", "臺", "GBK", "\xC5\x5F", "GBK"},
                      EncodingCase{"emptySentence", "", "GB2312", "", "GB2312"},
                      // Characters the encoding lacks: the sentence stays UTF-8, whole.
                      EncodingCase{"simplifiedUnderBig5", "这是你好。", "BIG5", "这是你好。", "UTF8"},
                      EncodingCase{"traditionalUnderGb2312", "臺灣。", "GB2312", "臺灣。", "UTF8"},
                      EncodingCase{"emojiUnderGbk", "好😀。", "GBK", "好😀。", "UTF8"},
                      EncodingCase{"emojiUnderGb18030", "😀", "GB18030", "\x94\x39\xFC\x36", "GB18030"},
                      EncodingCase{"invalidUtf8", "\xFF甲。", "GB2312", "\xFF甲。", "UTF8"},
                      EncodingCase{"cutOffUtf8", "甲\xE4\xB8", "GBK", "甲\xE4\xB8", "UTF8"},
                      EncodingCase{"unknownName", "你好。", "LATIN9", "你好。", "UTF8"}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST(EncodeSentence, LongSentenceIsConvertedWhole) {
  std::string utf8;
  std::string gb;
  for (int i = 0; i < 5000; ++i) {
    utf8 += "你好。";
    gb += "\xC4\xE3\xBA\xC3\xA1\xA3";
  }
  const EncodedSentence result = EncodeSentence(utf8, "GB2312");
  EXPECT_EQ(result.encoding, "GB2312");
  EXPECT_EQ(result.bytes, gb);
}

}  // namespace
}  // namespace vemora
