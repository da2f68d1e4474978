#include "app/sd/symbol_words.h"

#include <array>

namespace vemora::sd {
namespace {

constexpr std::array<std::string_view, 2> kPercentWords{"百分号", "percent"};
constexpr std::array<std::string_view, 2> kPointWords{".", "点"};

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether `out` ends in a digit, blanks after it allowed.
bool endsInNumber(const std::string& out) {
  std::size_t end = out.size();
  while (end > 0 && isBlank(out[end - 1])) --end;
  return end > 0 && isDigit(out[end - 1]);
}

void dropTrailingBlanks(std::string& out) {
  while (!out.empty() && isBlank(out.back())) out.pop_back();
}

// Where the word at the start of `rest` ends, when it is one of `words`.
template <std::size_t N>
std::size_t wordAt(std::string_view rest, const std::array<std::string_view, N>& words) {
  for (const std::string_view word : words) {
    if (rest.starts_with(word)) return word.size();
  }
  return 0;
}

}  // namespace

std::string restoreSymbolWords(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const std::string_view rest = text.substr(i);
    if (endsInNumber(out)) {
      if (const std::size_t length = wordAt(rest, kPercentWords); length > 0) {
        // "percent" only as a word of its own: not "percentage".
        const std::size_t after = i + length;
        const bool wholeWord = rest[0] != 'p' || after == text.size() ||
                               !((text[after] >= 'a' && text[after] <= 'z') || (text[after] >= 'A' && text[after] <= 'Z'));
        if (wholeWord) {
          dropTrailingBlanks(out);
          out += '%';
          i = after;
          continue;
        }
      }
      if (const std::size_t length = wordAt(rest, kPointWords); length > 0) {
        std::size_t next = i + length;
        while (next < text.size() && isBlank(text[next])) ++next;
        if (next < text.size() && isDigit(text[next])) {
          dropTrailingBlanks(out);
          out += '.';
          i = next;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

}  // namespace vemora::sd
