#pragma once
// How common a character is in Chinese text, as a cost: -ln of its share of
// the characters of running text, in tenths (the most common, 一, costs
// 44). A traditional character costs what its simplified form does, so text
// in either script is measured alike. The table is made at build time by
// modules/speech/src/reading/build_character_table.py from the data the
// speech module's word table is made from (jieba's word frequencies, terra
// pinyin's characters, OpenCC's t2s); the word table itself stays the
// module's. Header-only; any thread.

#include <algorithm>
#include <cstdint>

#include "common_character_table.h"  // generated: character_table::kEntries, sorted by character

namespace vemora {

// The cost of a character the table does not list: rarer than any it does.
inline constexpr std::uint16_t kUnlistedCharacterCost = character_table::kUnlistedCost;
// The cost of the thousandth most common character.
inline constexpr std::uint16_t kCommonCharacterCost = character_table::kCommonCost;

// The cost of `c`, or kUnlistedCharacterCost.
inline std::uint16_t chineseCharacterCost(char32_t c) noexcept {
  const auto& entries = character_table::kEntries;
  const auto found = std::lower_bound(entries.begin(), entries.end(), c,
                                      [](const character_table::Entry& e, char32_t key) { return e.character < key; });
  return found != entries.end() && found->character == c ? found->cost : kUnlistedCharacterCost;
}

}  // namespace vemora
