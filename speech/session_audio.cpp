#include "speech/session_audio.h"

#include "platform/speech_library.h"

namespace vemora {

SessionAudio FetchSessionAudio(const std::string& sessionId) {
  return fetchSessionAudioWith(platform::speech::TtsAudioGet, sessionId.c_str());
}

}  // namespace vemora
