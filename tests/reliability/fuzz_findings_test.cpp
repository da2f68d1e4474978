// What the fuzzers found, kept as cases: each failed before its mend (a cost
// that ran away is read here as it must be; its cost is watched in bench/).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading/reader.h"
#include "reading/user_dictionary.h"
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

// reading_fuzzer's cost check (its seed long_sign_run): in a long run of
// numbers joined by signs, every number looked for a sum's "=" to the end of
// the run, so the reading's cost grew with the square of the run (seconds
// for 60 kB). The cost is watched by the fuzzer and reading_bench's SignRun;
// here, that such a run is still read whole, each number and each range.
TEST(LongSignRun, IsReadWholeNumberByNumber) {
  using namespace vemora::speech::reading;
  const Reader reader(Lexicon::builtin());
  EXPECT_EQ(previewLine(reader.read("1-2.3-1-2.3-", {})), "yi1 dao4 er4 dian3 san1 yi1 dao4 er4 dian3 san1");
  std::string run;
  for (int i = 0; i < 10000; ++i) run += "1-2.3-";
  const std::vector<Unit> units = reader.read(run, {});
  ASSERT_EQ(units.size(), 50000u);  // 一 到 二 点 三, ten thousand times
  EXPECT_EQ(units.back().pinyin, "san1");
  EXPECT_EQ(units[units.size() - 4].text, "到");
}

// user_dictionary_fuzzer: a line whose word follows a carriage return
// ("\r行长\txing2 zhang3", a file with bare carriage returns) keeps the word,
// as blanks around it are trimmed, and the word is read in the texts that
// hold it and nowhere else. The fuzzer's own split of the line did not trim
// it; the case keeps the parser's behaviour that the fuzzer now expects.
TEST(DictionaryWordAfterACarriageReturn, IsKeptAndReadOnlyWhereItStands) {
  using namespace vemora::speech::reading;
  const UserDictionary dictionary = UserDictionary::parse("\r行长\txing2 zhang3\r\n");
  EXPECT_TRUE(dictionary.problems().empty());
  ASSERT_NE(dictionary.find("行长"), nullptr);
  const Reader plain(Lexicon::builtin());
  const Reader own(Lexicon::builtin(), &dictionary);
  EXPECT_NE(previewLine(own.read("银行行长说", {})).find("xing2 zhang3"), std::string::npos);
  EXPECT_EQ(previewLine(own.read("他走得很快", {})), previewLine(plain.read("他走得很快", {})));
}

}  // namespace
}  // namespace vemora
