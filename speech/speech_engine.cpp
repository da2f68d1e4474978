#include "speech/speech_engine.h"

#include <chrono>
#include <climits>
#include <thread>

#include "platform/speech_library.h"
#include "speech/session_audio.h"
#include "speech/wav.h"

namespace vemora {
namespace lib = platform::speech;

namespace {

constexpr auto kPlaybackPoll = std::chrono::milliseconds(100);

}  // namespace

SpeechEngine::SpeechEngine() {
  // renderer_ has written the speech library into the module folder.
  // A failed initialisation shows up only as silence; nothing to report here.
  player.Init();
}

SpeechEngine::~SpeechEngine() {
  SessionEnd();
  lib::TtsLogout();
}

int SpeechEngine::Login(std::string_view applicationId) {
  const std::string params = "appid=" + std::string(applicationId);
  const int result = lib::TtsLogin("", "", params.c_str());
  loginResult_ = result;
  return result;
}

std::string SpeechEngine::SessionBegin(const SessionOptions& options) {
  const std::string params = SessionParameters(options);
  const char* identifier = lib::TtsSessionBegin(params.c_str(), nullptr);
  sessionId = identifier ? identifier : "";
  return sessionId;
}

std::vector<std::byte> SpeechEngine::Synthesize(const std::string& sessionIdentifier, std::string_view sentence) {
  // The library takes the length as 32 bits; a longer text cannot be passed whole.
  if (sentence.size() > UINT_MAX) return {};
  // A copy, so the text stays valid however the caller's buffer changes.
  const std::string text(sentence);
  if (lib::TtsTextPut(sessionIdentifier.c_str(), text.data(), static_cast<unsigned int>(text.size()), "") != 0) {
    return {};
  }

  // The stored session, as the library is asked for audio; the audio
  // collected until an error, if one ends the loop.
  return FetchSessionAudio(sessionId).audio;
}

int SpeechEngine::SessionEnd() {
  if (sessionId.empty()) return 0;
  const int result = lib::TtsSessionEnd(sessionId.c_str(), std::string(kSessionEndHint).c_str());
  sessionId.clear();
  return result;
}

RenderedSentence SpeechEngine::RenderSentence(std::string_view utf8Sentence, const SessionOptions& options) {
  return renderer_.RenderSentence(utf8Sentence, options);
}

bool SpeechEngine::Speak(std::string_view text, const SessionOptions& options) {
  const RenderedSentence rendered = RenderSentence(text, options);
  if (!rendered.ok()) return false;
  const std::vector<std::byte>& audio = rendered.audio;
  if (audio.empty() || !WavSizeFits(audio.size())) return false;
  const AudioStream stream = player.StreamCreate({}, ToWav(audio));
  if (stream == 0) return false;
  const bool played = player.Play(stream) != 0;
  while (played && player.IsActive(stream) != 0) std::this_thread::sleep_for(kPlaybackPoll);
  player.StreamFree(stream);
  return played;
}

std::vector<std::byte> SpeechEngine::ToWav(std::span<const std::byte> audio) { return vemora::ToWav(audio); }

}  // namespace vemora
