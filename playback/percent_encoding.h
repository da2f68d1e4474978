#pragma once
// Percent-encoding of a URL's query values, the one way the program (the
// prompt request) and its tests and benchmarks write them: every byte but
// the unreserved ones (letters, digits, "-", "_", ".", "~") as "%XX".
// Header-only; any thread.

#include <string>
#include <string_view>

namespace vemora {

inline std::string percentEncoded(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const auto unreserved = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
  };
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace vemora
