#include "speech/session_audio.h"

#include "platform/speech_library.h"

namespace vemora {

SessionAudio FetchSessionAudio(const std::string& sessionId) {
  return fetchSessionAudioWith(platform::speech::TtsAudioGet, sessionId.c_str());
}

SessionAudio FetchSessionAudioInto(const std::string& sessionId,
                                   const std::function<void(std::span<const std::byte>)>& sink) {
  return fetchSessionAudioInto(platform::speech::TtsAudioGet, sessionId.c_str(), sink);
}

}  // namespace vemora
