#pragma once
// The two answers that need no speech: the sentence list and the voice
// list. Neither loads a module or touches audio. Main thread.

#include <cstdio>
#include <string_view>

namespace vemora::say {

// One JSON string a line for each sentence of `text`.
void PrintSentences(std::string_view text, std::FILE* out);

// "index<TAB>name<TAB>language<TAB>description" for each voice, then the
// dialect note on a line starting with "# ".
void PrintVoices(std::FILE* out);

}  // namespace vemora::say
