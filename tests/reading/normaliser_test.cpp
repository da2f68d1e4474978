// The normaliser on a table of written numbers and symbols. Each case shows
// the pieces it gives: text for the dictionary as it stands, text with a
// fixed reading as "text=syllables", pieces separated by "|".
#include "reading/normaliser.h"

#include <gtest/gtest.h>

#include <string>

namespace vemora::speech::reading {
namespace {

// Joins the pieces with "|" and adds "=reading" to any piece that has a reading. For example, a
// piece 十二 with reading "shi2 er4" followed by a plain piece 个 shows as "十二=shi2 er4|个". With no
// pieces the result is "".
std::string shown(const std::vector<Piece>& pieces) {
  std::string out;
  for (const Piece& piece : pieces) {
    // The separator depends on the text built so far, not on the piece's index. A leading piece
    // with empty text and no reading therefore adds nothing, and the next piece gets no separator
    // either.
    if (!out.empty()) out += '|';
    out += piece.text;
    if (!piece.reading.empty()) out += '=' + piece.reading;
  }
  return out;
}

// One table row: the written input and the expected output of shown for it.
struct Case {
  const char* input;
  const char* expected;
};

// Every row is normalised with the same options. EXPECT_EQ keeps going after a failed row, so one
// run reports all the bad rows, each labelled with its input.
void expectTable(const std::vector<Case>& cases, const NumberOptions& options) {
  for (const Case& c : cases) EXPECT_EQ(shown(normalise(c.input, options)), c.expected) << "input: " << c.input;
}

// Text that holds no digits comes back unchanged and without a reading. That includes Han number
// words such as 两千 and the empty input.
TEST(Normaliser, LeavesChineseNumberWordsAlone) {
  expectTable({{"一二三", "一二三"},
               {"第一", "第一"},
               {"一个", "一个"},
               {"两千", "两千"},
               {"你好，世界。", "你好，世界。"},
               {"", ""}},
              {});
}

// A bare one-digit count before a measure word is merged into the surrounding text with no
// reading, as 2个苹果 becomes 两个苹果. Two digits, or a month or ordinal, become a piece of their own
// with a fixed reading. The cases also show 2 becoming 两 before 千 and 万, 一 being read yi2 before 万
// and 亿, and full-width digits being read like ASCII ones.
TEST(Normaliser, WritesOutValues) {
  expectTable(
      {
          {"0", "零=ling2"},
          {"10", "十=shi2"},
          {"15", "十五=shi2 wu3"},
          {"20", "二十=er4 shi2"},
          {"101", "一百零一=yi4 bai3 ling2 yi1"},
          {"110", "一百一十=yi4 bai3 yi1 shi2"},
          {"1000", "一千=yi4 qian1"},
          {"2000", "两千=liang3 qian1"},
          {"200", "二百=er4 bai3"},
          {"10001", "一万零一=yi2 wan4 ling2 yi1"},
          {"10010", "一万零一十=yi2 wan4 ling2 yi1 shi2"},
          {"20000", "两万=liang3 wan4"},
          {"100000", "十万=shi2 wan4"},
          {"123456", "十二万三千四百五十六=shi2 er4 wan4 san1 qian1 si4 bai3 wu3 shi2 liu4"},
          {"100000000", "一亿=yi2 yi4"},
          {"100000001元", "一亿零一=yi2 yi4 ling2 yi1|元"},
          {"10001000", "一千万一千=yi4 qian1 wan4 yi4 qian1"},
          {"1,234,567", "一百二十三万四千五百六十七=yi4 bai3 er4 shi2 san1 wan4 si4 qian1 wu3 bai3 liu4 shi2 qi1"},
          {"共1", "共一"},
          {"1个", "一个"},
          {"2个苹果", "两个苹果"},
          {"买2本书", "买两本书"},
          {"12个", "十二=shi2 er4|个"},
          {"2月", "二=er4|月"},
          {"第3名", "第|三=san1|名"},
          {"第2", "第|二=er4"},
          {"11月22日", "十一=shi2 yi1|月|二十二=er4 shi2 er4|日"},
          {"２０个", "二十=er4 shi2|个"},
      },
      {});
}

// The sign goes inside the spoken percentage, so -2.5% gives 百分之负二点五. A fraction is spoken
// denominator first, so 3/4 gives 四分之三.
TEST(Normaliser, DecimalsNegativesPercentagesAndFractions) {
  expectTable(
      {
          {"价格是12.5元", "价格是|十二点五=shi2 er4 dian3 wu3|元"},
          {"0.25", "零点二五=ling2 dian3 er4 wu3"},
          {"3.14", "三点一四=san1 dian3 yi1 si4"},
          {"-5", "负五=fu4 wu3"},
          {"减去-5", "减去|负五=fu4 wu3"},
          {"湿度85%", "湿度|百分之八十五=bai3 fen1 zhi1 ba1 shi2 wu3"},
          {"１００％", "百分之一百=bai3 fen1 zhi1 yi4 bai3"},
          {"3‰", "千分之三=qian1 fen1 zhi1 san1"},
          {"-2.5%", "百分之负二点五=bai3 fen1 zhi1 fu4 er4 dian3 wu3"},
          {"3/4", "四分之三=si4 fen1 zhi1 san1"},
      },
      {});
}

// A hyphen or tilde between numbers is read 到. A minus before a temperature becomes 零下. Known
// units and currency symbols become a Chinese word in the piece that follows. Units such as GB, MB
// and kmh stay as written text.
TEST(Normaliser, RangesUnitsAndCurrency) {
  expectTable(
      {
          {"3-5天", "三到五=san1 dao4 wu3|天"},
          {"3~5", "三到五=san1 dao4 wu3"},
          {"3～5", "三到五=san1 dao4 wu3"},
          {"3%-5%", "百分之三到百分之五=bai3 fen1 zhi1 san1 dao4 bai3 fen1 zhi1 wu3"},
          {"气温-3℃", "气温|零下三=ling2 xia4 san1|摄氏度"},
          {"25°C", "二十五=er4 shi2 wu3|摄氏度"},
          {"98.6℉", "九十八点六=jiu3 shi2 ba1 dian3 liu4|华氏度"},
          {"5km", "五=wu3|公里"},
          {"60kg重", "六十=liu4 shi2|公斤重"},
          {"30cm", "三十=san1 shi2|厘米"},
          {"100m²", "一百=yi4 bai3|平方米"},
          {"8GB内存", "八=ba1|GB内存"},
          {"512MB", "五百一十二=wu3 bai3 yi1 shi2 er4|MB"},
          {"5kmh", "五=wu3|kmh"},
          {"¥12.5", "十二点五=shi2 er4 dian3 wu3|元"},
          {"￥30", "三十=san1 shi2|元"},
          {"$5", "五=wu3|美元"},
          {"€2.5", "二点五=er4 dian3 wu3|欧元"},
      },
      {});
}

// A four-digit year before 年 is read digit by digit, while 5年 is read as a value. 25:00 is not
// accepted as a time, so its parts are read separately around a bare ":". In a version string, a
// leading letter stays its own piece and each dot is read 点.
TEST(Normaliser, DatesTimesYearsAndVersions) {
  expectTable(
      {
          {"2017年", "二零一七=er4 ling2 yi1 qi1|年"},
          {"1998年", "一九九八=yi1 jiu3 jiu3 ba1|年"},
          {"5年", "五=wu3|年"},
          {"2017-11-22", "二零一七年十一月二十二日=er4 ling2 yi1 qi1 nian2 shi2 yi1 yue4 er4 shi2 er4 ri4"},
          {"2017/11/22", "二零一七年十一月二十二日=er4 ling2 yi1 qi1 nian2 shi2 yi1 yue4 er4 shi2 er4 ri4"},
          {"2017.1.5", "二零一七年一月五日=er4 ling2 yi1 qi1 nian2 yi1 yue4 wu3 ri4"},
          {"9:48", "九点四十八分=jiu3 dian3 si4 shi2 ba1 fen1"},
          {"9:48:13", "九点四十八分十三秒=jiu3 dian3 si4 shi2 ba1 fen1 shi2 san1 miao3"},
          {"2:05", "两点零五分=liang3 dian3 ling2 wu3 fen1"},
          {"14:00", "十四点=shi2 si4 dian3"},
          {"25:00", "二十五=er4 shi2 wu3|:|零零=ling2 ling2"},
          {"v1.2.3", "v|一点二点三=yi1 dian3 er4 dian3 san1"},
          {"1.10.2", "一点十点二=yi1 dian3 shi2 dian3 er4"},
          {"V2.0", "V|二点零=er4 dian3 ling2"},
      },
      {});
}

// Without options, a digit string is read digit by digit, with 1 as yao1, when it looks like a
// phone number or follows words such as 电话, 密码 or 编号, or when it has a leading zero. Otherwise it
// is read as a value, as 1024 shows.
TEST(Normaliser, DigitStringsFromContext) {
  expectTable(
      {
          {"电话13812345678", "电话|一三八一二三四五六七八=yao1 san1 ba1 yao1 er4 san1 si4 wu3 liu4 qi1 ba1"},
          {"13812345678", "一三八一二三四五六七八=yao1 san1 ba1 yao1 er4 san1 si4 wu3 liu4 qi1 ba1"},
          {"密码：1024", "密码：|一零二四=yao1 ling2 er4 si4"},
          {"编号007", "编号|零零七=ling2 ling2 qi1"},
          {"010-12345678", "零一零一二三四五六七八=ling2 yao1 ling2 yao1 er4 san1 si4 wu3 liu4 qi1 ba1"},
          {"1024", "一千零二十四=yi4 qian1 ling2 er4 shi2 si4"},
          {"1234567元", "一百二十三万四千五百六十七=yi4 bai3 er4 shi2 san1 wan4 si4 qian1 wu3 bai3 liu4 shi2 qi1|元"},
      },
      {});
}

// The rows fix what each option string does. Under "1", even 电话110 and a year are read as values.
// Under "2", 1024, 12个 and a year are read as digits, but a percentage is still read as a value.
// Under "3", 1024 is read as digits while 12个 is read as a value. A second argument of "1" reads
// the digit 1 as yi1 instead of yao1.
TEST(Normaliser, RdnAndRcnSteerDigitStrings) {
  const NumberOptions values = numberOptions("1", "");
  expectTable(
      {{"电话110", "电话|一百一十=yi4 bai3 yi1 shi2"}, {"2017年", "两千零一十七=liang3 qian1 ling2 yi1 shi2 qi1|年"}},
      values);
  const NumberOptions digits = numberOptions("2", "");
  expectTable({{"1024", "一零二四=yao1 ling2 er4 si4"},
               {"12个", "一二=yao1 er4|个"},
               {"2017年", "二零一七=er4 ling2 yi1 qi1|年"},
               {"85%", "百分之八十五=bai3 fen1 zhi1 ba1 shi2 wu3"}},
              digits);
  const NumberOptions digitsFirst = numberOptions("3", "");
  expectTable({{"1024", "一零二四=yao1 ling2 er4 si4"}, {"12个", "十二=shi2 er4|个"}}, digitsFirst);
  const NumberOptions oneAsYi = numberOptions("2", "1");
  expectTable({{"110", "一一零=yi1 yi1 ling2"},
               {"电话13812345678", "电话|一三八一二三四五六七八=yi1 san1 ba1 yi1 er4 san1 si4 wu3 liu4 qi1 ba1"}},
              oneAsYi);
  // Values that cannot be used mean 0.
  const NumberOptions fallback = numberOptions("9", "x");
  // These two fields hold the same settings the earlier tests get from {}: context mode and yao1
  // for 1.
  EXPECT_EQ(fallback.mode, NumberMode::Context);
  EXPECT_TRUE(fallback.oneAsYao);
}

// Latin letters are neither read nor split into pieces, and full-width letters are folded to
// ASCII.
TEST(Normaliser, LatinAndOtherTextPassThrough) {
  expectTable({{"我用Windows上网", "我用Windows上网"}, {"USB接口", "USB接口"}, {"Ｗｉｎ", "Win"}}, {});
}

}  // namespace
}  // namespace vemora::speech::reading
