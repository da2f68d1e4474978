#pragma once
// The text of a file (or of standard input) as UTF-8, whatever encoding it
// was saved in. The command-line speaker and the window's file opening share
// it. Pure functions over iconv; any thread.
//
// Detection, in this order: a byte-order mark decides (UTF-8, UTF-16LE,
// UTF-16BE; the mark is not text); otherwise valid UTF-8 is UTF-8; otherwise
// ICU's charset detector chooses among the multi-byte East Asian encodings
// (GB18030, BIG5, ...), taken only when it is sure and the bytes decode in
// it; otherwise GB18030, which also covers GBK and GB2312. UTF-16 without a
// mark is never guessed. A name given by the user overrides detection.
// Bytes that do not decode are an error with their offset, never
// replacement characters.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vemora {

struct DetectedEncoding {
  // An iconv name: "UTF-8", "UTF-16LE", "UTF-16BE", "GB18030", "BIG5",
  // "EUC-JP", "SHIFT_JIS" or "EUC-KR".
  std::string name;
  std::size_t markBytes = 0;  // the byte-order mark at the start, not part of the text
};

// The encoding the rules above choose for `bytes`.
DetectedEncoding DetectTextEncoding(std::string_view bytes);

// A NUL byte without a byte-order mark: a binary file, not text (text in
// UTF-16 without its mark looks the same and is not guessed either).
bool LooksBinary(std::string_view bytes);

struct TextDecodeError {
  std::size_t offset;   // byte offset in the input of the first byte that does not decode
  std::string message;  // short English message naming the encoding and the offset
};

struct DecodedText {
  std::string utf8;
  std::string encoding;  // what the bytes were read as
  std::optional<TextDecodeError> error;
  bool ok() const { return !error; }
};

// `bytes` decoded into UTF-8: from `encodingName` when it is not empty (any
// name iconv knows; a byte-order mark of that very encoding is dropped),
// else from the detected encoding.
DecodedText DecodeText(std::string_view bytes, std::string_view encodingName = {});

// Whether iconv can decode from `encodingName`.
bool IsKnownTextEncoding(std::string_view encodingName);

// The offset of the first byte of `text` that is not part of valid UTF-8
// (no overlong forms, no surrogates), or nullopt when all of it is valid.
std::optional<std::size_t> FirstInvalidUtf8Byte(std::string_view text);

}  // namespace vemora
