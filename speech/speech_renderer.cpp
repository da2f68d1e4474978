#include "speech/speech_renderer.h"

#include <climits>

#include "modules/module_images.h"
#include "platform/module_files.h"
#include "platform/module_names.h"
#include "platform/speech_library.h"
#include "speech/sentence_encoding.h"
#include "speech/session_audio.h"

namespace vemora {
namespace lib = platform::speech;

namespace {

RenderedSentence failed(int errorCode, std::vector<std::byte> audio = {}) {
  return {std::move(audio), errorCode, SpeechRenderer::ErrorMessage(errorCode)};
}

}  // namespace

SpeechRenderer::SpeechRenderer() {
  // The helper first: the library looks for it beside itself at login.
  platform::installModule(platform::kSynthesisHelperFile, modules::synthesisHelperImage(), modules::imageMark());
  platform::installModule(platform::kSpeechModuleFile, modules::speechImage(), modules::imageMark());
}

SpeechRenderer::~SpeechRenderer() { Logout(); }

void SpeechRenderer::Logout() {
  if (loggedIn_.exchange(false)) lib::TtsLogout();
}

int SpeechRenderer::Login(std::string_view applicationId, std::string_view dictionaryPath, int synthesisProcesses,
                          std::chrono::milliseconds synthesisDeadline, bool oneText) {
  std::string params = "appid=" + std::string(applicationId);
  if (!dictionaryPath.empty()) params += ",dictionary=" + std::string(dictionaryPath);
  if (synthesisProcesses > 0) params += ",processes=" + std::to_string(synthesisProcesses);
  if (synthesisDeadline.count() > 0) params += ",synthesis_deadline_ms=" + std::to_string(synthesisDeadline.count());
  if (oneText) params += ",first_text_here=1";
  loggedIn_ = true;
  return lib::TtsLogin("", "", params.c_str());
}

std::string SpeechRenderer::DictionaryReport() {
  const char* report = lib::TtsDictionaryReport();
  return report ? report : "";
}

RenderedSentence SpeechRenderer::RenderSentence(std::string_view utf8Sentence, const SessionOptions& options) {
  std::vector<std::byte> audio;
  RenderedSentence result = RenderSentence(utf8Sentence, options, [&audio](std::span<const std::byte> piece) {
    audio.insert(audio.end(), piece.begin(), piece.end());
  });
  result.audio = std::move(audio);
  return result;
}

RenderedSentence SpeechRenderer::RenderSentence(std::string_view utf8Sentence, const SessionOptions& options,
                                                const AudioSink& sink) {
  const EncodedSentence encoded = EncodeSentence(utf8Sentence, options.textEncoding);
  // The library takes the length as 32 bits; a longer text cannot be passed whole.
  if (encoded.bytes.size() > UINT_MAX) {
    return {{}, TTS_ERROR_INVALID_PARAMS, "the sentence is too long for the speech library"};
  }
  SessionOptions sessionOptions = options;
  sessionOptions.textEncoding = encoded.encoding;
  const std::string params = SessionParameters(sessionOptions);

  int beginError = 0;
  const char* identifier = lib::TtsSessionBegin(params.c_str(), &beginError);
  if (identifier == nullptr || identifier[0] == '\0') {
    return failed(beginError != 0 ? beginError : TTS_ERROR_INTERNAL);
  }
  const std::string sessionId = identifier;

  bool abortedBeforeText = false;
  {
    std::lock_guard lock(abortMutex_);
    abortedBeforeText = abortRequested_;
    if (!abortedBeforeText) activeSession_ = sessionId;
  }
  RenderedSentence result;
  if (abortedBeforeText) {
    result = failed(TTS_ERROR_ABORTED);
  } else {
    const int putError =
        lib::TtsTextPut(sessionId.c_str(), encoded.bytes.data(), static_cast<unsigned int>(encoded.bytes.size()), "");
    if (putError != 0) {
      result = failed(putError);
    } else if (const SessionAudio fetched = FetchSessionAudioInto(sessionId, sink); fetched.errorCode != 0) {
      result = failed(fetched.errorCode);
    }
    unsigned long long waited = 0;
    unsigned long long synthesis = 0;
    if (lib::TtsSessionTimes(sessionId.c_str(), &waited, &synthesis) == 0) {
      result.waited = std::chrono::microseconds(waited);
      result.synthesis = std::chrono::microseconds(synthesis);
    }
    // Cleared before the session ends, so Abort never names an ended session.
    std::lock_guard lock(abortMutex_);
    activeSession_.clear();
  }
  lib::TtsSessionEnd(sessionId.c_str(), std::string(kSessionEndHint).c_str());
  return result;
}

void SpeechRenderer::Abort() {
  std::lock_guard lock(abortMutex_);
  abortRequested_ = true;
  if (!activeSession_.empty()) lib::TtsSessionAbort(activeSession_.c_str());
}

void SpeechRenderer::ClearAbort() {
  std::lock_guard lock(abortMutex_);
  abortRequested_ = false;
}

bool SpeechRenderer::AbortRequested() const {
  std::lock_guard lock(abortMutex_);
  return abortRequested_;
}

std::string SpeechRenderer::ErrorMessage(int errorCode) {
  const char* message = lib::TtsErrorMessage(errorCode);
  return message ? message : "unknown error " + std::to_string(errorCode);
}

}  // namespace vemora
