#pragma once
// The text of a file (or of standard input) as UTF-8, whatever encoding it
// was saved in. The command-line speaker and the window's file opening share
// it. Pure functions over iconv; any thread.
//
// Detection, in this order: a byte-order mark decides (UTF-8, UTF-16LE,
// UTF-16BE; the mark is not text); otherwise valid UTF-8 is UTF-8; otherwise
// ICU's charset detector chooses among the multi-byte East Asian encodings
// (GB18030, BIG5, EUC-JP, SHIFT_JIS, EUC-KR), taken when it is sure and the
// bytes decode in it. When it is unsure (short texts), each of those that
// decodes the text without private-use or unassigned characters is a
// candidate, and the one whose characters are most common in Chinese text
// wins (speech/common_characters.h; kana and punctuation count as common,
// so a Japanese text reads as Japanese); a text no candidate reads is an
// error. UTF-16 without a mark is never guessed. A name given by the user
// overrides detection. Bytes that do not decode are an error with their
// offset, never replacement characters.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "text/utf8.h"  // FirstInvalidUtf8Byte

namespace vemora {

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

}  // namespace vemora
