#pragma once
// The speaking run of the command: the text, its sentences, the engine and
// the output, from start to the finished file or the last sound. Main thread.

#include "app/say/say_options.h"

namespace vemora::say {

// Speaks the text of `options` into its output file or aloud. Throws
// SayError when anything fails, after removing a partial output file.
void SpeakText(const SayOptions& options);

}  // namespace vemora::say
