// What the fuzzers found, kept as cases: each failed before its mend.

#include <gtest/gtest.h>

#include <string>

#include "speech/text_file_decoder.h"

namespace vemora {
namespace {

struct NamedDecodeCase {
  const char* name;
  std::string bytes;
  const char* encoding;
  std::size_t offset;  // of the first byte that does not decode
};

class NamedUtf8Test : public ::testing::TestWithParam<NamedDecodeCase> {};

// text_encoding_fuzzer: a text said to be UTF-8 came back "decoded" with
// sequences beyond U+10FFFF in it, which iconv lets through.
TEST_P(NamedUtf8Test, BytesBeyondUnicodeAreAnErrorWithTheirOffset) {
  const NamedDecodeCase& c = GetParam();
  const DecodedText decoded = DecodeText(c.bytes, c.encoding);
  ASSERT_FALSE(decoded.ok()) << "decoded as " << decoded.utf8.size() << " bytes";
  EXPECT_EQ(decoded.error->offset, c.offset);
  EXPECT_TRUE(decoded.utf8.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NamedUtf8Test,
                         ::testing::Values(NamedDecodeCase{"found", std::string("\0\xf4\xbb\xa0\xbd\0", 6), "UTF-8", 1},
                                           NamedDecodeCase{"lower_case_name", "ab\xf4\x90\x80\x80", "utf8", 2},
                                           NamedDecodeCase{"after_a_mark", "\xef\xbb\xbf\xe4\xbd\xa0\xf5\x80\x80\x80",
                                                           "UTF-8", 6},
                                           NamedDecodeCase{"surrogate", "\xed\xa0\x80", "UTF-8", 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(NamedUtf8, ValidTextStillDecodesUnchanged) {
  const DecodedText decoded = DecodeText("\xef\xbb\xbf你好。", "UTF-8");
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded.utf8, "你好。");
}

}  // namespace
}  // namespace vemora
