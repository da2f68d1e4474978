// Turns the sentence bytes of a session into UTF-8 for eSpeak NG.
#ifndef VEMORA_SPEECH_TEXT_DECODER_H
#define VEMORA_SPEECH_TEXT_DECODER_H

#include <cstddef>
#include <span>
#include <string>

#include "session_params.h"

namespace vemora::speech {

// Decodes bytes in the given encoding to UTF-8, through the program's one
// iconv conversion and its one UTF-8 reader (text/text_conversion.h,
// text/utf8.h). Bytes that do not decode (invalid sequences, overlong
// forms, surrogates, sequences beyond U+10FFFF, a cut-off last character)
// are skipped one code unit at a time; zero characters become blanks and a
// leading byte-order mark is dropped. Throws SpeechFailure
// (TTS_ERROR_ENCODING) only when the system has no converter for the
// encoding, std::bad_alloc when out of memory.
std::string decodeToUtf8(std::span<const std::byte> bytes, TextEncoding encoding);

}  // namespace vemora::speech

#endif
