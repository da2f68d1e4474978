#include "app/say/sentence_renderer.h"

#include <string>

#include "speech/sentence_encoding.h"

namespace vemora::say {

SentenceRenderer::SentenceRenderer(SpeechEngine& engine, const SayOptions& options)
    : engine_(engine),
      sessionOptions_{.voiceIndex = options.voiceIndex,
                      .speed = std::to_string(options.speed),
                      .volume = std::to_string(options.volume),
                      .pitch = std::to_string(options.pitch),
                      .textEncoding = options.encoding} {}

std::vector<std::byte> SentenceRenderer::Render(std::string_view utf8Sentence) {
  const EncodedSentence encoded = EncodeSentence(utf8Sentence, sessionOptions_.textEncoding);
  SessionOptions options = sessionOptions_;
  options.textEncoding = encoded.encoding;
  const std::string sessionIdentifier = engine_.SessionBegin(options);
  std::vector<std::byte> audio = engine_.Synthesize(sessionIdentifier, encoded.bytes);
  if (!sessionIdentifier.empty()) engine_.SessionEnd();
  return audio;
}

}  // namespace vemora::say
