#pragma once
// Where the text comes from: the words of the command line, a file or
// standard input. Main thread only.

#include <string>

#include "app/say/say_options.h"

namespace vemora::say {

// The words joined with single spaces when there are any or "--" was given
// (UTF-8, as the terminal gives them); else the whole of the -f file; else
// all of standard input, either decoded from --input-encoding or the
// detected encoding (see text_file_decoder.h). Always UTF-8. Throws SayError
// naming the file, or the byte offset of bytes that do not decode.
std::string ReadText(const SayOptions& options);

}  // namespace vemora::say
