#include "speech/text_between.h"

#include <algorithm>
#include <climits>
#include <cstddef>

#include "text/ascii.h"
#include "text/utf8.h"

namespace vemora {

namespace {

constexpr std::string_view kQuoteEscape = "#引号";

bool isContinuation(unsigned char byte) { return (byte & 0xC0u) == 0x80u; }

// Whether a character (as text/utf8.h reads them) begins at byte `at`
// (0-based) when the text is read from its start. A non-continuation byte
// always begins one; a continuation byte does unless the character that
// begins at the nearest non-continuation byte within three before it covers
// it (what follows a character is a stray byte, a character of its own).
// UTF-8 resynchronises, so looking back is enough.
bool isCharacterStart(std::string_view text, size_t at) {
  if (at == 0 || at >= text.size()) return true;
  if (!isContinuation(static_cast<unsigned char>(text[at]))) return true;
  for (size_t back = 1; back <= 3 && back <= at; ++back) {
    const size_t lead = at - back;
    if (!isContinuation(static_cast<unsigned char>(text[lead]))) return utf8CharacterAt(text, lead).length <= back;
  }
  return true;
}

}  // namespace

int FindText(std::string_view text, std::string_view marker, int from, bool caseInsensitive) {
  // Positions are ints: texts beyond INT_MAX bytes have no position.
  if (text.size() >= static_cast<size_t>(INT_MAX)) return -1;
  const size_t start = static_cast<size_t>(std::max(from, 1)) - 1;
  if (start >= text.size()) return -1;
  if (marker.empty()) return 1;

  const auto equal = [](char x, char y) { return asciiLower(x) == asciiLower(y); };
  size_t searchFrom = start;
  for (;;) {
    size_t at = std::string_view::npos;
    if (caseInsensitive) {
      const auto found = std::search(text.begin() + static_cast<std::ptrdiff_t>(searchFrom), text.end(), marker.begin(),
                                     marker.end(), equal);
      if (found != text.end()) at = static_cast<size_t>(found - text.begin());
    } else {
      at = text.find(marker, searchFrom);
    }
    if (at == std::string_view::npos) return -1;
    if (isCharacterStart(text, at) && isCharacterStart(text, at + marker.size())) return static_cast<int>(at) + 1;
    searchFrom = at + 1;
  }
}

std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                        int startPosition, bool caseInsensitive) {
  const std::string start = ReplaceQuoteEscapes(startMarker);
  const std::string end = ReplaceQuoteEscapes(endMarker);

  const int a = FindText(text, start, startPosition, caseInsensitive);
  if (a < 0) return {};
  const int c = a + static_cast<int>(start.size());
  const int b = FindText(text, end, c, caseInsensitive);
  if (b < c) return {};  // not found, or an empty end marker found before the cut
  return std::string(text.substr(static_cast<size_t>(c) - 1, static_cast<size_t>(b - c)));
}

std::string ReplaceQuoteEscapes(std::string_view text) {
  std::string out;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(kQuoteEscape, from);
    out.append(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) return out;
    out += '"';
    from = at + kQuoteEscape.size();
  }
}

}  // namespace vemora
