#include "app/say/sentence_renderer.h"

#include <string>

namespace vemora::say {

SentenceRenderer::SentenceRenderer(SpeechEngine& engine, const SayOptions& options)
    : engine_(engine),
      sessionOptions_{.voiceIndex = options.voiceIndex,
                      .speed = std::to_string(options.speed),
                      .volume = std::to_string(options.volume),
                      .pitch = std::to_string(options.pitch),
                      .textEncoding = options.encoding} {}

std::vector<std::byte> SentenceRenderer::Render(std::string_view utf8Sentence) {
  return engine_.RenderSentence(utf8Sentence, sessionOptions_).audio;
}

}  // namespace vemora::say
