#pragma once
// The two answers that need no speech: the sentence list and the voice
// list. Neither loads a module or touches audio. Main thread.

#include <cstdio>
#include <string_view>

namespace vemora::say {

// One JSON string a line for each sentence of `text`.
void PrintSentences(std::string_view text, std::FILE* out);

// "index<TAB>name<TAB>list entry<TAB>description" for each voice, from the
// program's voice table (speech/voices.h).
void PrintVoices(std::FILE* out);

}  // namespace vemora::say
