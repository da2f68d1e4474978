#include "speech/speech_engine.h"

#include <chrono>
#include <climits>
#include <thread>

#include "modules/module_images.h"
#include "platform/module_files.h"
#include "platform/module_names.h"
#include "platform/speech_library.h"
#include "speech/sentence_encoding.h"
#include "speech/wav.h"

namespace vemora {
namespace lib = platform::speech;

namespace {

// The library hands out audio as it renders; between empty fetches a short
// wait keeps the loop from spinning a core.
constexpr auto kEmptyFetchWait = std::chrono::milliseconds(2);
constexpr auto kPlaybackPoll = std::chrono::milliseconds(100);
constexpr const char* kSessionEndHint = "正常关闭";

}  // namespace

SpeechEngine::SpeechEngine() {
  platform::installModule(platform::kSpeechModuleFile, modules::speechImage(), modules::imageMark());
  // A failed initialisation shows up only as silence; nothing to report here.
  player.Init();
}

SpeechEngine::~SpeechEngine() {
  SessionEnd();
  lib::TtsLogout();
}

int SpeechEngine::Login(std::string_view applicationId) {
  const std::string params = "appid=" + std::string(applicationId);
  return lib::TtsLogin("", "", params.c_str());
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

  std::vector<std::byte> audio;
  int status = 0;
  while (status != TTS_AUDIO_DONE) {
    unsigned int length = 0;
    int errorCode = 0;
    const void* piece = lib::TtsAudioGet(sessionId.c_str(), &length, &status, &errorCode);
    const bool gotAudio = piece != nullptr && length != 0;
    if (gotAudio) {
      const auto* bytes = static_cast<const std::byte*>(piece);
      audio.insert(audio.end(), bytes, bytes + length);
    }
    if (errorCode != 0) break;  // keep what was rendered before the error
    if (!gotAudio && status != TTS_AUDIO_DONE) std::this_thread::sleep_for(kEmptyFetchWait);
  }
  return audio;
}

int SpeechEngine::SessionEnd() {
  if (sessionId.empty()) return 0;
  const int result = lib::TtsSessionEnd(sessionId.c_str(), kSessionEndHint);
  sessionId.clear();
  return result;
}

std::vector<std::byte> SpeechEngine::RenderSentence(std::string_view utf8Sentence, const SessionOptions& options) {
  const EncodedSentence encoded = EncodeSentence(utf8Sentence, options.textEncoding);
  SessionOptions sessionOptions = options;
  sessionOptions.textEncoding = encoded.encoding;
  const std::string identifier = SessionBegin(sessionOptions);
  std::vector<std::byte> audio = Synthesize(identifier, encoded.bytes);
  SessionEnd();
  return audio;
}

bool SpeechEngine::Speak(std::string_view text, const SessionOptions& options) {
  const std::vector<std::byte> audio = RenderSentence(text, options);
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
