// Characters with more than one reading, in words and sentences. The
// reference readings are the mainland standard ones as a dictionary of
// modern Mandarin gives them (neutral tone written 5), after the tone
// changes of 一 and 不 and before third-tone sandhi. They were written down
// by hand, not taken from the word table or from the reader.
//
// The share of characters read right is printed for the reader and for
// reading every character by its most frequent reading alone, the way the
// text was read before words were looked up.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "reading/reader.h"
#include "reading/utf8.h"

namespace vemora::speech::reading {
namespace {

// A reading holds one space-separated syllable for each Han character of the text. Punctuation has
// no syllable.
struct Reference {
  const char* text;
  const char* reading;
};

const std::vector<Reference> kPolyphones{
    {"银行行长", "yin2 hang2 hang2 zhang3"},
    {"重新开始", "chong2 xin1 kai1 shi3"},
    {"他长大了", "ta1 zhang3 da4 le5"},
    {"长城很长", "chang2 cheng2 hen3 chang2"},
    {"我还没还书", "wo3 hai2 mei2 huan2 shu1"},
    {"为人民服务", "wei4 ren2 min2 fu2 wu4"},
    {"他被选为班长", "ta1 bei4 xuan3 wei2 ban1 zhang3"},
    {"行业发展", "hang2 ye4 fa1 zhan3"},
    {"步行上班", "bu4 xing2 shang4 ban1"},
    {"音乐很快乐", "yin1 yue4 hen3 kuai4 le4"},
    {"你觉得呢", "ni3 jue2 de5 ne5"},
    {"睡了一觉", "shui4 le5 yi2 jiao4"},
    {"调查结果", "diao4 cha2 jie2 guo3"},
    {"调整空调", "tiao2 zheng3 kong1 tiao2"},
    {"传记作家", "zhuan4 ji4 zuo4 jia1"},
    {"传说", "chuan2 shuo1"},
    {"应该答应", "ying1 gai1 da1 ying4"},
    {"朝代", "chao2 dai4"},
    {"朝气蓬勃", "zhao1 qi4 peng2 bo2"},
    {"数学", "shu4 xue2"},
    {"数不清", "shu3 bu4 qing1"},
    {"差不多", "cha4 bu5 duo1"},
    {"出差", "chu1 chai1"},
    {"参差不齐", "cen1 ci1 bu4 qi2"},
    {"人参", "ren2 shen1"},
    {"参加", "can1 jia1"},
    {"种子", "zhong3 zi5"},
    {"种树", "zhong4 shu4"},
    {"重要", "zhong4 yao4"},
    {"重复", "chong2 fu4"},
    {"处理", "chu3 li3"},
    {"处长", "chu4 zhang3"},
    {"好人", "hao3 ren2"},
    {"爱好", "ai4 hao4"},
    {"好奇", "hao4 qi2"},
    {"方便", "fang1 bian4"},
    {"便宜", "pian2 yi5"},
    {"大夫", "dai4 fu5"},
    {"角色", "jue2 se4"},
    {"角度", "jiao3 du4"},
    {"会计", "kuai4 ji4"},
    {"开会", "kai1 hui4"},
    {"乐器", "yue4 qi4"},
    {"长短", "chang2 duan3"},
    {"首长", "shou3 zhang3"},
    {"干净", "gan1 jing5"},
    {"干活", "gan4 huo2"},
    {"几乎", "ji1 hu1"},
    {"几个", "ji3 ge4"},
    {"了解", "liao3 jie3"},
    {"好了", "hao3 le5"},
    {"看守", "kan1 shou3"},
    {"看见", "kan4 jian4"},
    {"着急", "zhao2 ji2"},
    {"睡着了", "shui4 zhao2 le5"},
    {"看着", "kan4 zhe5"},
    {"着手", "zhuo2 shou3"},
    {"得到", "de2 dao4"},
    {"我得走了", "wo3 dei3 zou3 le5"},
    {"跑得快", "pao3 de5 kuai4"},
    {"地方", "di4 fang5"},
    {"目的", "mu4 di4"},
    {"的确", "di2 que4"},
    {"我的书", "wo3 de5 shu1"},
    {"还是", "hai2 shi4"},
    {"还原", "huan2 yuan2"},
    {"行李", "xing2 li5"},
    {"发现", "fa1 xian4"},
    {"头发", "tou2 fa5"},
    {"理发", "li3 fa4"},
    {"星期一", "xing1 qi1 yi1"},
    {"一个人", "yi2 ge4 ren2"},
    {"一起去", "yi4 qi3 qu4"},
    {"第一名", "di4 yi1 ming2"},
    {"统一", "tong3 yi1"},
    {"一样", "yi2 yang4"},
    {"不对", "bu2 dui4"},
    {"不好", "bu4 hao3"},
    {"不是", "bu2 shi4"},
    {"对不起", "dui4 bu5 qi3"},
    {"一月一日", "yi1 yue4 yi1 ri4"},
    {"相信", "xiang1 xin4"},
    {"相声", "xiang4 sheng5"},
    {"宰相", "zai3 xiang4"},
    {"中间", "zhong1 jian1"},
    {"间断", "jian4 duan4"},
    {"将来", "jiang1 lai2"},
    {"将领", "jiang4 ling3"},
    {"教书", "jiao1 shu1"},
    {"教育", "jiao4 yu4"},
    {"高兴", "gao1 xing4"},
    {"兴奋", "xing1 fen4"},
    {"下降", "xia4 jiang4"},
    {"投降", "tou2 xiang2"},
    {"困难", "kun4 nan5"},
    {"灾难", "zai1 nan4"},
    {"曾经", "ceng2 jing1"},
    {"分开", "fen1 kai1"},
    {"成分", "cheng2 fen4"},
    {"正月", "zheng1 yue4"},
    {"正确", "zheng4 que4"},
    {"温度", "wen1 du4"},
    {"揣度", "chuai3 duo2"},
    {"假期", "jia4 qi1"},
    {"真假", "zhen1 jia3"},
    {"关系", "guan1 xi4"},
    {"系鞋带", "ji4 xie2 dai4"},
    {"背包", "bei1 bao1"},
    {"后背", "hou4 bei4"},
    {"只有", "zhi3 you3"},
    {"一只鸟", "yi4 zhi1 niao3"},
    {"西藏", "xi1 zang4"},
    {"躲藏", "duo3 cang2"},
    {"省长", "sheng3 zhang3"},
    {"反省", "fan3 xing3"},
    {"空气", "kong1 qi4"},
    {"空闲", "kong4 xian2"},
    {"少年", "shao4 nian2"},
    {"多少", "duo1 shao3"},
    {"和平", "he2 ping2"},
    {"暖和", "nuan3 huo5"},
    {"乐观", "le4 guan1"},
    {"血液", "xue4 ye4"},
    {"薄荷", "bo4 he5"},
    {"很薄", "hen3 bao2"},
    {"都是", "dou1 shi4"},
    {"首都", "shou3 du1"},
    {"率领", "shuai4 ling3"},
    {"效率", "xiao4 lv4"},
    {"供应", "gong1 ying4"},
    {"口供", "kou3 gong4"},
    {"模样", "mu2 yang4"},
    {"模范", "mo2 fan4"},
    {"似的", "shi4 de5"},
    {"似乎", "si4 hu1"},
    {"结果", "jie2 guo3"},
    {"结实", "jie1 shi5"},
    {"强大", "qiang2 da4"},
    {"勉强", "mian3 qiang3"},
    {"倔强", "jue2 jiang4"},
    {"新鲜", "xin1 xian1"},
    {"挣扎", "zheng1 zha2"},
    {"扎针", "zha1 zhen1"},
    {"琢磨", "zuo2 mo5"},
    {"磨坊", "mo4 fang2"},
    {"排行", "pai2 hang2"},
    {"转变", "zhuan3 bian4"},
    {"旋转", "xuan2 zhuan3"},
    {"还价", "huan2 jia4"},
    {"还有", "hai2 you3"},
    {"长处", "chang2 chu4"},
    {"生长", "sheng1 zhang3"},
    {"重量", "zhong4 liang4"},
    {"重庆", "chong2 qing4"},
    {"调皮", "tiao2 pi2"},
    {"声调", "sheng1 diao4"},
    {"更加", "geng4 jia1"},
    {"更新", "geng1 xin1"},
    {"降落", "jiang4 luo4"},
    {"丢三落四", "diu1 san1 la4 si4"},
    {"没有", "mei2 you3"},
    {"淹没", "yan1 mo4"},
    {"埋怨", "man2 yuan4"},
    {"埋葬", "mai2 zang4"},
    {"恶心", "e3 xin5"},
    {"可恶", "ke3 wu4"},
    {"答案", "da2 an4"},
    {"钥匙", "yao4 shi5"},
    {"尽管", "jin3 guan3"},
    {"尽力", "jin4 li4"},
    {"相处", "xiang1 chu3"},
    {"我们银行的行长重新调查了这件事",
     "wo3 men5 yin2 hang2 de5 hang2 zhang3 chong2 xin1 diao4 cha2 le5 zhe4 jian4 shi4"},
    {"他长得很高，还是个好学生", "ta1 zhang3 de5 hen3 gao1 hai2 shi4 ge4 hao3 xue2 sheng5"},
    {"这个地方的音乐让人快乐", "zhe4 ge5 di4 fang5 de5 yin1 yue4 rang4 ren2 kuai4 le4"},
    {"我得赶快去银行还钱", "wo3 dei3 gan3 kuai4 qu4 yin2 hang2 huan2 qian2"},
    {"星期天我们一起去看长城", "xing1 qi1 tian1 wo3 men5 yi4 qi3 qu4 kan4 chang2 cheng2"},
    {"这种重量的行李不好带", "zhe4 zhong3 zhong4 liang4 de5 xing2 li5 bu4 hao3 dai4"},
};

// Splits on whitespace, so an empty or blank string gives no words.
std::vector<std::string> wordsOf(std::string_view text) {
  std::vector<std::string> words;
  std::istringstream stream{std::string(text)};
  for (std::string word; stream >> word;) words.push_back(word);
  return words;
}

// A neutral tone on either side matches the same syllable in any tone: the
// dictionary marks many unstressed syllables as optional.
bool sameSyllable(const std::string& reference, const std::string& read) {
  // Identical syllables match even when both are empty. The size check on the next line keeps the
  // size() - 1 below from wrapping on an empty reference.
  if (reference == read) return true;
  if (reference.size() != read.size() || reference.empty()) return false;
  const bool neutral = reference.back() == '5' || read.back() == '5';
  // Compares everything but the tone digit. For example, "me5" against "me2" matches because the
  // prefixes "me" agree, "shi4" against "shi5" matches, and "le5" against "liao3" fails on length.
  return neutral && reference.compare(0, reference.size() - 1, read, 0, read.size() - 1) == 0;
}

// Each character by its most frequent reading, without words.
std::string characterByCharacter(std::string_view text) {
  // This is the baseline that score compares the reader against.
  std::string line;
  for (const char32_t c : toU32(text)) {
    // Punctuation such as "，" is skipped, so syllables line up with the reference, which has none
    // for it.
    if (!isHan(c)) continue;
    const auto entry = Lexicon::builtin().find(toUtf8(std::u32string_view(&c, 1)));
    if (!line.empty()) line += ' ';
    // A character with no entry or no reading still takes a place as "?". It then counts as one
    // miss instead of shifting every later syllable out of line.
    line += entry && entry->hasReading() ? std::string(Lexicon::builtin().syllable(*entry, 0)) : "?";
  }
  return line;
}

struct Score {
  std::size_t right = 0;
  std::size_t total = 0;
  std::string misses;
  // Returns 0 when nothing was counted, which avoids dividing by zero.
  double share() const { return total ? static_cast<double>(right) / static_cast<double>(total) : 0.0; }
};

// Takes a plain function pointer, so each reading strategy is a free function. Syllables are
// compared position by position. Each expected syllable counts once, and a syllable missing at the
// end of the output is a miss.
Score score(std::string (*read)(std::string_view)) {
  Score result;
  for (const Reference& reference : kPolyphones) {
    const auto expected = wordsOf(reference.reading);
    const auto got = wordsOf(read(reference.text));
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ++result.total;
      if (i < got.size() && sameSyllable(expected[i], got[i]))
        ++result.right;
      else
        result.misses += std::string(reference.text) + ": " + reference.reading + " <- " + read(reference.text) + "\n";
    }
  }
  return result;
}

std::string withReader(std::string_view text) {
  // Built once on the first call and reused, because score cannot pass a capturing lambda.
  static const Reader reader(Lexicon::builtin());
  return previewLine(reader.read(text, {}));
}

TEST(Polyphones, WordsAreReadAsTheDictionaryReadsThem) {
  // The percentages below mean little on a small table, so the test stops when fewer than 100
  // cases are given.
  ASSERT_GE(kPolyphones.size(), 100U);
  const Score before = score(characterByCharacter);
  const Score after = score(withReader);
  std::printf("polyphones: %zu cases, %zu characters\n", kPolyphones.size(), after.total);
  std::printf("right per character: %.1f%% character by character, %.1f%% with words\n", 100 * before.share(),
              100 * after.share());
  std::printf("still wrong:\n%s", after.misses.c_str());
  EXPECT_EQ(before.total, after.total);
  // At most 7% of syllables may be wrong. For example, with 400 syllables at most 28 may miss.
  EXPECT_GE(after.share(), 0.93) << after.misses;
  // The reader must beat the baseline by more than ten percentage points. A baseline of 0.80
  // therefore needs more than 0.90.
  EXPECT_GT(after.share(), before.share() + 0.1);
}

}  // namespace
}  // namespace vemora::speech::reading
