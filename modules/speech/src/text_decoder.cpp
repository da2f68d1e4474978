#include "text_decoder.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <type_traits>

#include "failure.h"
#include "vemora_speech.h"

namespace vemora::speech {
namespace {

struct IconvCloser {
  void operator()(iconv_t handle) const noexcept { iconv_close(handle); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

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

IconvHandle openConverter(TextEncoding encoding) {
  iconv_t handle = iconv_open("UTF-8", iconvName(encoding));
  if (handle == reinterpret_cast<iconv_t>(-1))
    throw SpeechFailure(TTS_ERROR_ENCODING, std::string("no text converter for ") + iconvName(encoding));
  return IconvHandle(handle);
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
  const IconvHandle converter = openConverter(encoding);
  const std::size_t unit = codeUnitSize(encoding);

  // iconv takes a non-const input pointer but does not write through it.
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
  std::size_t inLeft = bytes.size();
  std::string out(bytes.size() * 2 + 16, '\0');
  std::size_t written = 0;

  while (inLeft > 0) {
    char* outPtr = out.data() + written;
    std::size_t outLeft = out.size() - written;
    const std::size_t result = iconv(converter.get(), &in, &inLeft, &outPtr, &outLeft);
    written = out.size() - outLeft;
    if (result != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
    } else {
      // EILSEQ (not a character) or EINVAL (cut off at the end): skip one
      // code unit and start afresh from the next one.
      const std::size_t skip = std::min(unit, inLeft);
      in += skip;
      inLeft -= skip;
      iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    }
  }
  out.resize(written);
  return tidy(std::move(out));
}

}  // namespace vemora::speech
