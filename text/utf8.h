#pragma once
// Reading UTF-8, the one way every part of the program and the speech
// module does it: strict (no overlong forms, no surrogates, nothing past
// U+10FFFF), over ICU's U8_NEXT. An ill-formed stretch is the longest start
// of a sequence that could still have been valid (at least one byte), and
// the byte after it is read afresh: nothing that follows a cut-off
// sequence is lost. Header-only (U8_NEXT is a macro; no ICU library is
// linked), so the speech module shares it. Pure functions; any thread.

#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vemora {

struct Utf8Character {
  char32_t codePoint = 0;  // U+FFFD when not valid
  std::size_t length = 0;  // bytes taken, 1 to 4; 0 only at the end of the text
  bool valid = false;
};

// The character that begins at byte `at` of `text`.
inline Utf8Character utf8CharacterAt(std::string_view text, std::size_t at) noexcept {
  if (at >= text.size()) return {};
  // U8_NEXT counts in int32_t: it is given no more than one character's bytes.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data() + at);
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size() - at, 4));
  std::int32_t next = 0;
  UChar32 c = 0;
  U8_NEXT(bytes, next, length, c);
  if (c < 0) return {U'\uFFFD', static_cast<std::size_t>(next), false};
  return {static_cast<char32_t>(c), static_cast<std::size_t>(next), true};
}

// The length of the well-formed UTF-8 sequence at the start of `text`
// (1 to 4), or 0 when `text` is empty or does not start with one.
inline std::size_t utf8SequenceLength(std::string_view text) noexcept {
  const Utf8Character c = utf8CharacterAt(text, 0);
  return c.valid ? c.length : 0;
}

// The offset of the first byte of `text` that is not part of valid UTF-8,
// or nullopt when all of it is valid.
inline std::optional<std::size_t> FirstInvalidUtf8Byte(std::string_view text) noexcept {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = utf8CharacterAt(text, at);
    if (!c.valid) return at;
    at += c.length;
  }
  return std::nullopt;
}

// Calls `visit(character, offset)` for each character of `text` in order,
// an ill-formed stretch being one character U+FFFD.
template <typename Visit>
void forEachUtf8Character(std::string_view text, Visit&& visit) {
  for (std::size_t at = 0; at < text.size();) {
    const Utf8Character c = utf8CharacterAt(text, at);
    visit(c, at);
    at += c.length;
  }
}

}  // namespace vemora
