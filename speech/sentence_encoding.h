#pragma once
// Conversion of a UTF-8 sentence into the text encoding the speech session
// is told about. Pure function; any thread.

#include <string>
#include <string_view>

#include "text/text_encodings.h"

namespace vemora {

struct EncodedSentence {
  std::string bytes;     // the sentence in `encoding` (may hold zero bytes)
  std::string encoding;  // one of kTextEncodings: the name to give the session
};

// `utf8` converted into `encodingName` (one of kTextEncodings, any letter
// case; empty means "GB2312"). When the sentence cannot be represented
// there (a simplified character under BIG5, say), is not valid UTF-8, or the
// name is not one of the list, the result is the UTF-8 bytes unchanged with
// the encoding "UTF8", so no text is lost.
EncodedSentence EncodeSentence(std::string_view utf8, std::string_view encodingName);

}  // namespace vemora
