#include "text_decoder.h"

#include <string_view>

#include "failure.h"
#include "text/text_conversion.h"
#include "text/utf8.h"
#include "vemora_speech.h"

namespace vemora::speech {
namespace {

// glibc converter names. GB2312 text is read with the GBK converter, a
// superset that also reads the extra characters Windows writes under that
// name.
const char* iconvName(TextEncoding encoding) noexcept {
  switch (encoding) {
    case TextEncoding::Gb2312:
    case TextEncoding::Gbk:
      return "GBK";
    case TextEncoding::Big5:
      return "BIG5";
    case TextEncoding::Utf16le:
      return "UTF-16LE";
    case TextEncoding::Gb18030:
      return "GB18030";
    case TextEncoding::Utf8:
      return "UTF-8";
  }
  return "UTF-8";
}

std::size_t codeUnitSize(TextEncoding encoding) noexcept { return encoding == TextEncoding::Utf16le ? 2 : 1; }

// The valid characters of `text`: iconv would pass sequences beyond U+10FFFF on as UTF-8.
std::string validUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachUtf8Character(text, [&](const Utf8Character& c, std::size_t at) {
    if (c.valid) out.append(text.substr(at, c.length));
  });
  return out;
}

// eSpeak stops reading at a zero character and a byte-order mark is noise.
std::string tidy(std::string text) {
  constexpr std::string_view bom = "\xEF\xBB\xBF";
  if (std::string_view(text).starts_with(bom)) text.erase(0, bom.size());
  for (char& c : text)
    if (c == '\0') c = ' ';
  return text;
}

}  // namespace

std::string decodeToUtf8(std::span<const std::byte> bytes, TextEncoding encoding) {
  const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  if (encoding == TextEncoding::Utf8) return tidy(validUtf8(text));
  // Each bad code unit (an invalid sequence, a lone surrogate, a cut-off
  // last character) is skipped and the rest read from a fresh state.
  ConvertedText converted = convertText(text, iconvName(encoding), "UTF-8", codeUnitSize(encoding));
  if (!converted.opened)
    throw SpeechFailure(TTS_ERROR_ENCODING, std::string("no text converter for ") + iconvName(encoding));
  return tidy(std::move(converted.text));
}

}  // namespace vemora::speech
