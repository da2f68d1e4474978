#pragma once
// Everyday texts with numbers, polyphones and an English word, and the
// syllables a person says for each: the same table serves the reader, the
// module's preview and vemora-say --pinyin, so the three cannot drift apart.

#include <array>

namespace vemora::testing {

struct DailyCase {
  const char* text;
  const char* line;
};

inline constexpr std::array<DailyCase, 8> kDailyCases{{
    {"价格是12.5元", "jia4 ge2 shi4 shi2 er4 dian3 wu3 yuan2"},
    {"2017年", "er4 ling2 yi1 qi1 nian2"},
    {"湿度85%", "shi1 du4 bai3 fen1 zhi1 ba1 shi2 wu3"},
    {"气温-3℃", "qi4 wen1 ling2 xia4 san1 she4 shi4 du4"},
    {"电话13812345678", "dian4 hua4 yao1 san1 ba1 yao1 er4 san1 si4 wu3 liu4 qi1 ba1"},
    {"银行行长", "yin2 hang2 hang2 zhang3"},
    {"重新", "chong2 xin1"},
    {"我用Windows上网", "wo3 yong4 en:Windows shang4 wang3"},
}};

}  // namespace vemora::testing
