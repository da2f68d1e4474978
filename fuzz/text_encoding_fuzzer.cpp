// The encoding conversions: the input text decoder (detection, or a named
// encoding) and a sentence converted for the session's encoding. Decoded
// text is valid UTF-8 or an error with an offset inside the input; a
// sentence that goes out as UTF8 is the sentence unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "speech/sentence_encoding.h"
#include "text/text_encodings.h"
#include "speech/text_file_decoder.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::string_view kInputEncodings[] = {"", "UTF-8", "UTF-16LE", "UTF-16BE", "GB18030", "GBK", "BIG5"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string_view inputEncoding = kInputEncodings[data[0] % std::size(kInputEncodings)];
  const std::string_view sessionEncoding = vemora::kTextEncodings[(data[0] >> 4) % vemora::kTextEncodings.size()];

  const vemora::DecodedText decoded = vemora::DecodeText(bytes, inputEncoding);
  if (!decoded.ok()) {
    check(decoded.error->offset <= bytes.size());
    check(!decoded.error->message.empty());
  } else {
    check(!vemora::FirstInvalidUtf8Byte(decoded.utf8).has_value());
  }

  // The raw bytes as a sentence, valid UTF-8 or not, and the decoded text.
  for (const std::string_view sentence : {bytes, std::string_view(decoded.utf8)}) {
    const vemora::EncodedSentence encoded = vemora::EncodeSentence(sentence, sessionEncoding);
    check(!encoded.encoding.empty());
    if (encoded.encoding == "UTF8") check(encoded.bytes == sentence);
  }
  return 0;
}
