#pragma once
// The speaking run of the command: the text, its sentences, the engine and
// the output, from start to the finished file or the last sound. Main thread.

#include "app/say/say_options.h"

namespace vemora::say {

// Speaks the text of `options` into its output file or aloud. Throws
// SayError when anything fails, after removing a partial output file.
// With --output-dir, SpeakFiles.
void SpeakText(const SayOptions& options);

// A batch: each -f file of `options` into a file of its own in its output
// folder, the sentences of all of them rendered side by side and written in
// order under one progress line. A file that cannot be read, decoded,
// spoken or written is named on standard error and the others still run;
// then SayError names every failed file. An output takes its name only when
// complete, and replaces an existing file only with --force.
void SpeakFiles(const SayOptions& options);

}  // namespace vemora::say
