#include "speech/sentence_encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vemora {

namespace {

struct IconvClose {
  void operator()(iconv_t cd) const { ::iconv_close(cd); }
};
using Converter = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose>;

struct EncodingEntry {
  std::string_view name;  // the library's name
  const char* iconvName;  // the same encoding for iconv
};

constexpr EncodingEntry kEntries[] = {
    {"GB2312", "GB2312"},    {"GBK", "GBK"},         {"BIG5", "BIG5"},
    {"UNICODE", "UTF-16LE"}, {"GB18030", "GB18030"}, {"UTF8", "UTF-8"},
};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The whole of `input` converted, or nothing when any character cannot be
// converted (iconv without //TRANSLIT or //IGNORE stops at it).
std::optional<std::string> convert(std::string_view input, const char* toCode) {
  Converter converter(::iconv_open(toCode, "UTF-8"));
  if (converter.get() == reinterpret_cast<iconv_t>(-1)) {
    converter.release();
    return std::nullopt;
  }
  std::string output;
  std::vector<char> buffer(4096);
  auto* in = const_cast<char*>(input.data());  // iconv's signature; the input is not written
  size_t inLeft = input.size();
  bool flushing = false;
  for (;;) {
    char* out = buffer.data();
    size_t outLeft = buffer.size();
    const size_t result = flushing ? ::iconv(converter.get(), nullptr, nullptr, &out, &outLeft)
                                   : ::iconv(converter.get(), &in, &inLeft, &out, &outLeft);
    output.append(buffer.data(), buffer.size() - outLeft);
    if (result == static_cast<size_t>(-1)) {
      if (errno == E2BIG) continue;
      return std::nullopt;  // EILSEQ: unrepresentable or invalid; EINVAL: cut-off input
    }
    if (result != 0 && !flushing) return std::nullopt;  // irreversible conversions are a loss too
    if (flushing) return output;
    flushing = true;
  }
}

}  // namespace

EncodedSentence EncodeSentence(std::string_view utf8, std::string_view encodingName) {
  if (encodingName.empty()) encodingName = "GB2312";
  for (const EncodingEntry& entry : kEntries) {
    if (!equalsIgnoringAsciiCase(entry.name, encodingName)) continue;
    if (std::optional<std::string> converted = convert(utf8, entry.iconvName)) {
      return {std::move(*converted), std::string(entry.name)};
    }
    break;
  }
  return {std::string(utf8), "UTF8"};
}

}  // namespace vemora
