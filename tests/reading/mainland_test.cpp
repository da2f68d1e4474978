// What a mainland listener hears, end to end on the built-in word table: the
// word readings the data used to get wrong, the usual reading of a lone
// character, 一 and 不 in every position, lexical neutral tones and the
// particles, and the numbers and signs that were misread. Each table holds
// one rule; a line is the preview the voice is given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reading/reader.h"

namespace vemora::speech::reading {
namespace {

struct Case {
  const char* text;
  const char* line;
};

void expectLines(const std::vector<Case>& cases) {
  const Reader reader(Lexicon::builtin());
  for (const Case& c : cases) EXPECT_EQ(previewLine(reader.read(c.text, {})), c.line) << c.text;
}

TEST(MainlandReading, CommonWordsTakeTheMainlandSyllables) {
  expectLines({{"你在说什么？", "ni3 zai4 shuo1 shen2 me5"},
               {"怎么办", "zen3 me5 ban4"},
               {"下载文件", "xia4 zai4 wen2 jian4"},
               {"说服他", "shuo1 fu2 ta1"},
               {"喝咖啡", "he1 ka1 fei1"},
               {"存储空间", "cun2 chu3 kong1 jian1"},
               {"从容不迫", "cong2 rong2 bu2 po4"},
               {"曝光", "bao4 guang1"},
               {"很结实", "hen3 jie1 shi5"},
               {"真恶心", "zhen1 e3 xin5"},
               {"像雪似的", "xiang4 xue3 shi4 de5"},
               {"大夫来了", "dai4 fu5 lai2 le5"},
               {"去年冬天", "qu4 nian2 dong1 tian1"}});
}

TEST(MainlandReading, ALoneCharacterTakesItsUsualReading) {
  expectLines({{"差不多", "cha4 bu5 duo1"},
               {"质量很差", "zhi4 liang4 hen3 cha4"},
               {"还差五分钟", "hai2 cha4 wu3 fen1 zhong1"},
               {"你干什么", "ni3 gan4 shen2 me5"},
               {"别着急", "bie2 zhao2 ji2"},
               {"调皮", "tiao2 pi2"}});
}

TEST(MainlandReading, WordsDecideInContext) {
  expectLines({{"长大", "zhang3 da4"}, {"还钱", "huan2 qian2"}, {"睡觉", "shui4 jiao4"}, {"睡了一觉", "shui4 le5 yi2 jiao4"}});
}

TEST(MainlandReading, YiInEveryPosition) {
  expectLines({
      {"统一思想", "tong3 yi1 si1 xiang3"},   // word-final, before another word
      {"唯一的", "wei2 yi1 de5"},
      {"唯一", "wei2 yi1"},                   // before nothing
      {"星期一上午", "xing1 qi1 yi1 shang4 wu3"},  // a weekday
      {"一年级", "yi1 nian2 ji2"},            // a school year
      {"第一名", "di4 yi1 ming2"},            // an ordinal
      {"十一", "shi2 yi1"},                   // counting
      {"一月", "yi1 yue4"},                   // a month
      {"试一试", "shi4 yi5 shi4"},            // between a verb said twice
      {"想一想", "xiang3 yi5 xiang3"},
      {"一个人", "yi2 ge4 ren2"},             // before a fourth tone
      {"一样", "yi2 yang4"},
      {"一天", "yi4 tian1"},                  // before the other tones
      {"一年", "yi4 nian2"},
  });
}

TEST(MainlandReading, BuBeforeItsSyllableAndInsideWords) {
  expectLines({{"不对", "bu2 dui4"}, {"不好", "bu4 hao3"}, {"去不去", "qu4 bu5 qu4"}, {"来不及", "lai2 bu5 ji2"},
               {"我听不懂", "wo3 ting1 bu5 dong3"}, {"看不见", "kan4 bu5 jian4"}, {"我也不懂", "wo3 ye3 bu4 dong3"}});
}

TEST(MainlandReading, NeutralTonesOfWordsAndParticles) {
  expectLines({{"买点东西", "mai3 dian3 dong1 xi5"},
               {"王先生", "wang2 xian1 sheng5"},
               {"什么地方", "shen2 me5 di4 fang5"},
               {"小时候", "xiao3 shi2 hou5"},
               {"这件事情", "zhe4 jian4 shi4 qing5"},
               {"好消息", "hao3 xiao1 xi5"},
               {"名字", "ming2 zi5"},
               {"眼睛", "yan3 jing5"},
               {"别客气", "bie2 ke4 qi5"},
               {"站起来", "zhan4 qi3 lai5"},          // a complement
               {"天上的星星", "tian1 shang4 de5 xing1 xing5"},  // a syllable said twice
               {"大自然", "da4 zi4 ran2"},            // terra's colloquial neutral variants
               {"运动会", "yun4 dong4 hui4"},         // are not taken
               {"开发软件", "kai1 fa1 ruan3 jian4"},
               {"他跑得很快", "ta1 pao3 de5 hen3 kuai4"},  // the particle after a verb
               {"得到", "de2 dao4"},
               {"我得走了", "wo3 dei3 zou3 le5"},          // must
               {"高兴地说", "gao1 xing4 de5 shuo1"}});      // adverbial 地
}

TEST(MainlandReading, SurnamesAfterXingAndBeforeATitle) {
  expectLines({{"单老师", "shan4 lao3 shi1"}, {"姓解", "xing4 xie4"}, {"简单", "jian3 dan1"}});
}

TEST(MainlandReading, AmountsAcrossGroupBoundaries) {
  expectLines({{"1亿", "yi2 yi4"},
               {"1万亿", "yi2 wan4 yi4"},
               {"100000001", "yi2 yi4 ling2 yi1"},
               {"10001000元", "yi4 qian1 wan4 yi4 qian1 yuan2"},
               {"10000100", "yi4 qian1 wan4 ling2 yi4 bai3"},
               {"10010000", "yi4 qian1 ling2 yi2 wan4"},
               {"1000000000005", "yi2 wan4 yi4 ling2 wu3"},
               {"1000000000000元", "yi2 wan4 yi4 yuan2"}});
}

TEST(MainlandReading, SignsCodesAndAddresses) {
  expectLines({{"比分3:1", "bi3 fen1 san1 bi3 yi1"},
               {"10:30", "shi2 dian3 san1 shi2 fen1"},  // still a time
               {"1+1=2", "yi1 jia1 yi1 deng3 yu2 er4"},
               {"9-5=4", "jiu3 jian3 wu3 deng3 yu2 si4"},
               {"6×7=42", "liu4 cheng2 yi3 qi1 deng3 yu2 si4 shi2 er4"},
               {"8÷2=4", "ba1 chu2 yi3 er4 deng3 yu2 si4"},
               {"3-5个", "san1 dao4 wu3 ge4"},  // still a range
               {"400-820-8820", "si4 ling2 ling2 ba1 er4 ling2 ba1 ba1 er4 ling2"},
               {"2019-2022年", "er4 ling2 yi1 jiu3 dao4 er4 ling2 er4 er4 nian2"},
               {"80后", "ba1 ling2 hou4"},
               {"G1234", "en:G yao1 er4 san1 si4"},
               {"3室2厅", "san1 shi4 liang3 ting1"},
               {"a@b.com", "en:a_at_b_dot_com"},
               {"256GB", "er4 bai3 wu3 shi2 liu4 en:GB"}});
}

TEST(MainlandReading, TheCitationSyllableIsKeptBeforeToneChanges) {
  const Reader reader(Lexicon::builtin());
  const std::vector<Unit> units = reader.read("一个不对", {});
  ASSERT_EQ(units.size(), 4u);
  EXPECT_EQ(units[0].pinyin, "yi2");
  EXPECT_EQ(units[0].citation, "yi1");
  EXPECT_EQ(units[2].pinyin, "bu2");
  EXPECT_EQ(units[2].citation, "bu4");
}

}  // namespace
}  // namespace vemora::speech::reading
