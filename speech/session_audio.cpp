#include "speech/session_audio.h"

#include <chrono>
#include <thread>

#include "platform/speech_library.h"

namespace vemora {
namespace {

// The library hands out audio as it renders; between empty fetches a short
// wait keeps the loop from spinning a core.
constexpr auto kEmptyFetchWait = std::chrono::milliseconds(2);

}  // namespace

SessionAudio FetchSessionAudio(const std::string& sessionId) {
  SessionAudio result;
  int status = 0;
  while (status != TTS_AUDIO_DONE) {
    unsigned int length = 0;
    int errorCode = 0;
    const void* piece = platform::speech::TtsAudioGet(sessionId.c_str(), &length, &status, &errorCode);
    const bool gotAudio = piece != nullptr && length != 0;
    if (gotAudio) {
      const auto* bytes = static_cast<const std::byte*>(piece);
      result.audio.insert(result.audio.end(), bytes, bytes + length);
    }
    if (errorCode != 0) {
      result.errorCode = errorCode;  // keep what was rendered before the error
      break;
    }
    if (!gotAudio && status != TTS_AUDIO_DONE) std::this_thread::sleep_for(kEmptyFetchWait);
  }
  return result;
}

}  // namespace vemora
