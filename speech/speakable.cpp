#include "speech/speakable.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vemora {
namespace {

// Punctuation by its Unicode class, yet read out by eSpeak's voices.
constexpr std::u32string_view kSpokenMarks = U"#%&*@/\\\u00A7\u00B6";

bool passedOverInSilence(UChar32 c) {
  if (u_isUWhiteSpace(c)) return true;
  const auto type = static_cast<UCharCategory>(u_charType(c));
  if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR) return true;
  return (U_GET_GC_MASK(c) & U_GC_P_MASK) != 0 && kSpokenMarks.find(static_cast<char32_t>(c)) == kSpokenMarks.npos;
}

}  // namespace

bool HasSomethingToSay(std::string_view utf8) {
  // ICU walks 32-bit offsets; a text beyond them is not looked through.
  if (utf8.size() > static_cast<std::size_t>(INT32_MAX)) return true;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t at = 0; at < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, at, length, c);
    if (c < 0 || !passedOverInSilence(c)) return true;
  }
  return false;
}

}  // namespace vemora
