#pragma once
// ASCII letter case, for names that are ASCII by definition (voice names,
// encoding names, file extensions): other bytes, UTF-8 included, are left
// alone. Header-only, so both modules share it with the core.

#include <cstddef>
#include <string_view>

namespace vemora {

constexpr char asciiLower(char c) noexcept { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (asciiLower(a[i]) != asciiLower(b[i])) return false;
  return true;
}

}  // namespace vemora
