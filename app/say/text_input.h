#pragma once
// Where the text comes from: the words of the command line, a file or
// standard input. Main thread only.

#include <string>

#include "app/say/say_options.h"

namespace vemora::say {

// The words joined with single spaces when there are any or "--" was given;
// else the whole of the -f file; else all of standard input (a leading
// UTF-8 byte-order mark dropped from either). Throws
// SayError naming the file when it cannot be read.
std::string ReadText(const SayOptions& options);

}  // namespace vemora::say
