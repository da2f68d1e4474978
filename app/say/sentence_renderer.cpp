#include "app/say/sentence_renderer.h"

#include <string>

namespace vemora::say {

SentenceRenderer::SentenceRenderer(SpeechRenderer& renderer, const SayOptions& options)
    : renderer_(renderer),
      sessionOptions_{.voiceIndex = options.voiceIndex,
                      .speed = std::to_string(options.speed),
                      .volume = std::to_string(options.volume),
                      .pitch = std::to_string(options.pitch),
                      .textEncoding = options.encoding} {}

RenderedSentence SentenceRenderer::Render(std::string_view utf8Sentence) {
  return renderer_.RenderSentence(utf8Sentence, sessionOptions_);
}

}  // namespace vemora::say
