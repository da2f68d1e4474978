#pragma once
// The seventeen voices of the program. Row i is voice index i: the order of
// the window's voice list "组合框1" and of SessionBegin's voice index. The
// speech library knows each voice by its name; how it speaks each one is the
// library's own business. Header-only, so every layer reads the same table.

#include <array>
#include <string_view>

#include "text/ascii.h"

namespace vemora {

struct Voice {
  std::string_view name;         // the session's voice_name
  std::string_view displayText;  // the voice list's entry
  std::string_view description;  // in English, for listings
};

inline constexpr std::array<Voice, 17> kVoices{{
    {"xiaoyan", "普通话_小燕_青年女声", "Mandarin, female, standard"},
    {"yanping", "普通话_燕平_青年女声", "Mandarin, female, lively"},
    {"xiaofeng", "普通话_晓峰_青年男声", "Mandarin, male, standard"},
    {"jinger", "普通话_晓婧_青年女声", "Mandarin, female, bright"},
    {"donaldduck", "普通话_唐老鸭_卡通", "Mandarin, cartoon duck, squeaky and lively"},
    {"babyxu", "普通话_许小宝_童声", "Mandarin, child, boy"},
    {"nannan", "普通话_楠楠_童声", "Mandarin, child, girl"},
    {"xiaomeng", "普通话_晓梦_青年女声", "Mandarin, female, soft"},
    {"xiaolin", "台湾普通话_晓琳_青年女声", "Taiwan Mandarin, female, clear"},
    {"xiaoqian", "东北话_晓倩_青年女声", "Northeastern dialect as in Shenyang, female (its tones and sounds by rule, through the Mandarin voice)"},
    {"xiaorong", "四川话_晓蓉_青年女声", "Sichuan dialect as in Chengdu, female (its tones and sounds by rule, through the Mandarin voice)"},
    {"xiaokun", "河南话_小坤_青年男声", "Henan dialect as in Zhengzhou, male (its tones by rule, through the Mandarin voice)"},
    {"xiaoqiang", "湖南话_小强_青年男声", "Hunan dialect as in Changsha, male (its tones and sounds by rule, through the Mandarin voice)"},
    {"xiaomei", "粤语_晓美_青年女声", "Cantonese, female (by words, in Jyutping)"},
    {"dalong", "粤语_大龙_青年男声", "Cantonese, male (by words, in Jyutping)"},
    {"catherine", "美式纯英文_Catherine_青年女声", "American English, female"},
    {"john", "美式纯英文_John_青年男声", "American English, male"},
}};

// The index of the voice named (ASCII letters in any case), or -1.
constexpr int findVoice(std::string_view name) noexcept {
  for (std::size_t i = 0; i < kVoices.size(); ++i)
    if (equalIgnoringAsciiCase(kVoices[i].name, name)) return static_cast<int>(i);
  return -1;
}

// The short name the list entry gives a voice, between its two "_": 小燕 of
// "普通话_小燕_青年女声", Catherine of "美式纯英文_Catherine_青年女声".
constexpr std::string_view shortVoiceName(const Voice& voice) noexcept {
  const std::string_view entry = voice.displayText;
  const std::size_t first = entry.find('_');
  const std::size_t second = entry.find('_', first + 1);
  return entry.substr(first + 1, second - first - 1);
}

// The index of the voice a user names as the window shows it or by its
// name: the name, the short name (ASCII letters in any case) or the whole
// list entry; -1 when none has it.
constexpr int findVoiceByAnyName(std::string_view text) noexcept {
  if (const int index = findVoice(text); index >= 0) return index;
  for (std::size_t i = 0; i < kVoices.size(); ++i) {
    if (equalIgnoringAsciiCase(shortVoiceName(kVoices[i]), text) || kVoices[i].displayText == text) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

}  // namespace vemora
