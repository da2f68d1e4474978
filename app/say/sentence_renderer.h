#pragma once
// One sentence into raw audio with the settings given on the command line
// (see SpeechEngine::RenderSentence). Used by one thread at a time, like the
// engine.

#include <cstddef>
#include <string_view>
#include <vector>

#include "app/say/say_options.h"
#include "speech/session_parameters.h"
#include "speech/speech_engine.h"

namespace vemora::say {

class SentenceRenderer {
 public:
  SentenceRenderer(SpeechEngine& engine, const SayOptions& options);

  // The sentence's raw audio; empty when the library gave none.
  std::vector<std::byte> Render(std::string_view utf8Sentence);

 private:
  SpeechEngine& engine_;
  SessionOptions sessionOptions_;
};

}  // namespace vemora::say
