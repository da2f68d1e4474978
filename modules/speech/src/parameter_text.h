// The library's parameter texts, login and session alike: comma-separated
// key=value pairs, read by one rule. A key and its value lose the blanks
// around them (space, tab, CR, LF), a pair without "=" is skipped, and a key
// given twice keeps its last value. Values cannot hold a comma. Pure
// functions; any thread.
#ifndef VEMORA_SPEECH_PARAMETER_TEXT_H
#define VEMORA_SPEECH_PARAMETER_TEXT_H

#include <optional>
#include <string_view>

namespace vemora::speech {

inline std::string_view trimBlanks(std::string_view text) noexcept {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Calls `visit(key, value)` for each pair of `text`, in order, both trimmed.
template <typename Visit>
void forEachParameter(std::string_view text, Visit&& visit) {
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view pair = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) continue;
    visit(trimBlanks(pair.substr(0, equals)), trimBlanks(pair.substr(equals + 1)));
  }
}

// The value of the last pair named `key`; nullopt when no pair names it.
inline std::optional<std::string_view> parameterValue(std::string_view text, std::string_view key) {
  std::optional<std::string_view> found;
  forEachParameter(text, [&](std::string_view name, std::string_view value) {
    if (name == key) found = value;
  });
  return found;
}

}  // namespace vemora::speech

#endif
