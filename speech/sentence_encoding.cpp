#include "speech/sentence_encoding.h"

#include <optional>

#include "text/ascii.h"
#include "text/text_conversion.h"

namespace vemora {

namespace {

struct EncodingEntry {
  std::string_view name;  // the library's name
  const char* iconvName;  // the same encoding for iconv
};

constexpr EncodingEntry kEntries[] = {
    {"GB2312", "GB2312"},    {"GBK", "GBK"},         {"BIG5", "BIG5"},
    {"UNICODE", "UTF-16LE"}, {"GB18030", "GB18030"}, {"UTF8", "UTF-8"},
};

// The whole of `input` converted, or nothing when any character cannot be
// converted, or only approximately (iconv without //TRANSLIT or //IGNORE
// stops at the first).
std::optional<std::string> convert(std::string_view input, const char* toCode) {
  ConvertedText converted = convertText(input, "UTF-8", toCode);
  if (!converted.ok() || converted.irreversible != 0) return std::nullopt;
  return std::move(converted.text);
}

}  // namespace

EncodedSentence EncodeSentence(std::string_view utf8, std::string_view encodingName) {
  if (encodingName.empty()) encodingName = "GB2312";
  for (const EncodingEntry& entry : kEntries) {
    if (!equalIgnoringAsciiCase(entry.name, encodingName)) continue;
    if (std::optional<std::string> converted = convert(utf8, entry.iconvName)) {
      return {std::move(*converted), std::string(entry.name)};
    }
    break;
  }
  return {std::string(utf8), "UTF8"};
}

}  // namespace vemora
