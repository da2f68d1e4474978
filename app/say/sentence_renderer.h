#pragma once
// One sentence into raw audio with the settings given on the command line
// (see SpeechRenderer::RenderSentence). Render on one thread at a time;
// Abort from any thread.

#include <string_view>

#include "app/say/say_options.h"
#include "speech/session_parameters.h"
#include "speech/speech_renderer.h"

namespace vemora::say {

class SentenceRenderer {
 public:
  SentenceRenderer(SpeechRenderer& renderer, const SayOptions& options);

  // The sentence's audio, or the library's error code and reason.
  RenderedSentence Render(std::string_view utf8Sentence);
  // Abandons the sentence being rendered and every later one.
  void Abort() { renderer_.Abort(); }

 private:
  SpeechRenderer& renderer_;
  SessionOptions sessionOptions_;
};

}  // namespace vemora::say
