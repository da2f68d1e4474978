#pragma once
// --pinyin: what the voice is given for each sentence, as the speech
// library's reading front end makes it (TtsReadingPreview), and the user
// dictionary's skipped lines. Main thread.

#include <cstdio>

#include "app/say/say_options.h"
#include "speech/speech_renderer.h"

namespace vemora::say {

// Logs in (reading the user dictionary), reports the dictionary's skipped
// lines on `err` and prints one preview line per sentence of the text on
// `out`. Throws SayError when the library cannot start or fails on a
// sentence.
void PrintReadingPreview(const SayOptions& options, std::FILE* out, std::FILE* err);

// Logs `speech` in with the user dictionary and the synthesis processes
// (-j) of `options` and reports the dictionary's skipped lines on `err`,
// each prefixed with the program's name. With oneText, the first text
// renders in this process and no synthesis process starts for it (a
// one-sentence run, or one that renders nothing). Throws SayError when the
// library cannot start.
void LoginForSay(SpeechRenderer& speech, const SayOptions& options, std::FILE* err, bool oneText = false);

}  // namespace vemora::say
