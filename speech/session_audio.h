#pragma once
// One session's conversation with the speech library: the fetch loop every
// caller shares and the hint sessions end with. The loop is a template over
// the TtsAudioGet it calls, so the engine (through the binding) and the
// programs and tests that link the library directly run the same loop.

#include <chrono>
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "vemora_speech.h"

namespace vemora {

// The hint the program ends sessions with.
inline constexpr std::string_view kSessionEndHint = "正常关闭";

struct SessionAudio {
  std::vector<std::byte> audio;  // everything handed out, also before an error
  int errorCode = 0;             // 0, or the library's error code that ended the loop
  std::size_t pieces = 0;        // pieces with audio in them
  std::size_t largestPiece = 0;  // bytes of the largest piece
};

// Calls `audioGet` (TtsAudioGet or a function of its type) for `sessionId`
// until the library reports the text complete or an error, handing each
// piece to `sink` (a callable taking std::span<const std::byte>) as it
// comes; `audio` of the result stays empty. Waits briefly between empty
// fetches instead of spinning. The thread that put the text; one thread per
// session.
template <typename AudioGet, typename Sink>
SessionAudio fetchSessionAudioInto(AudioGet audioGet, const char* sessionId, Sink&& sink) {
  // The library may hand out audio as it renders; between empty fetches a
  // short wait keeps the loop from spinning a core.
  constexpr auto kEmptyFetchWait = std::chrono::milliseconds(2);
  SessionAudio result;
  int status = 0;
  while (status != TTS_AUDIO_DONE) {
    unsigned int length = 0;
    int errorCode = 0;
    const void* piece = audioGet(sessionId, &length, &status, &errorCode);
    const bool gotAudio = piece != nullptr && length != 0;
    if (gotAudio) {
      sink(std::span<const std::byte>(static_cast<const std::byte*>(piece), length));
      ++result.pieces;
      if (length > result.largestPiece) result.largestPiece = length;
    }
    if (errorCode != 0) {
      result.errorCode = errorCode;  // keep what was rendered before the error
      break;
    }
    if (!gotAudio && status != TTS_AUDIO_DONE) std::this_thread::sleep_for(kEmptyFetchWait);
  }
  return result;
}

// The same loop, appending each piece to the result's `audio`.
template <typename AudioGet>
SessionAudio fetchSessionAudioWith(AudioGet audioGet, const char* sessionId) {
  std::vector<std::byte> audio;
  SessionAudio result = fetchSessionAudioInto(audioGet, sessionId, [&audio](std::span<const std::byte> piece) {
    audio.insert(audio.end(), piece.begin(), piece.end());
  });
  result.audio = std::move(audio);
  return result;
}

// The loops above with the bound library (platform/speech_library.h).
SessionAudio FetchSessionAudio(const std::string& sessionId);
SessionAudio FetchSessionAudioInto(const std::string& sessionId,
                                   const std::function<void(std::span<const std::byte>)>& sink);

}  // namespace vemora
