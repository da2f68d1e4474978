// UTF-8 to code points and back, for the reading front end. Read by the
// program's one UTF-8 reader (text/utf8.h): invalid bytes do not reach it
// from a session (the text decoder drops them), and an ill-formed stretch in
// a preview is one U+FFFD, the text after it read on.
#ifndef VEMORA_SPEECH_READING_UTF8_H
#define VEMORA_SPEECH_READING_UTF8_H

#include <string>
#include <string_view>

namespace vemora::speech::reading {

std::u32string toU32(std::string_view utf8);
void appendUtf8(std::string& out, char32_t c);
std::string toUtf8(std::u32string_view text);

constexpr bool isHan(char32_t c) noexcept {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x20000 && c <= 0x2FA1F) ||
         (c >= 0xF900 && c <= 0xFAFF) || c == 0x3007;
}
constexpr bool isAsciiDigit(char32_t c) noexcept { return c >= U'0' && c <= U'9'; }
constexpr bool isAsciiLetter(char32_t c) noexcept { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
constexpr bool isAsciiUpper(char32_t c) noexcept { return c >= U'A' && c <= U'Z'; }

}  // namespace vemora::speech::reading

#endif
