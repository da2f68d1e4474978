// The C interface of libvemora-speech.so. Every function may be called from
// any thread: sessions are looked up under the registry's lock and rendered
// in the synthesis processes. No exception crosses this boundary.
#include "vemora_speech.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstddef>
#include <exception>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>

#include "failure.h"
#include "espeak_engine.h"
#include "reading/dictionary_store.h"
#include "reading_glue.h"
#include "session_params.h"
#include "sessions.h"
#include "synthesis_processes.h"
#include "text_decoder.h"

using namespace vemora::speech;

namespace {

constexpr std::size_t kPieceBytes = TTS_SAMPLE_RATE * sizeof(std::int16_t);  // one second of audio per TtsAudioGet

// Login and logout run one at a time, so the engine and the registry never
// disagree about whether the library is logged in.
std::mutex gLoginMutex;

void setError(int* location, int code) noexcept {
  if (location) *location = code;
}

// The synthesis processes of the current login; null when logged out. A
// render holds them even when a logout lets go meanwhile.
std::mutex gProcessesMutex;
std::shared_ptr<SynthesisProcesses> gProcesses;  // guarded by gProcessesMutex

std::shared_ptr<SynthesisProcesses> currentProcesses() {
  const std::lock_guard lock(gProcessesMutex);
  return gProcesses;
}

// Set by a login with first_text_here=1, taken by the first text.
std::atomic<bool> gFirstTextHere{false};

std::vector<std::byte> synthesise(const Session& session, std::span<const std::byte> text) {
  const std::string utf8 = decodeToUtf8(text, session.params.encoding);
  if (utf8.find_first_not_of(" \t\r\n") == std::string::npos) return {};
  const std::shared_ptr<SynthesisProcesses> processes = currentProcesses();
  if (!processes) throw SpeechFailure(TTS_ERROR_NOT_LOGGED_IN, "not logged in");
  if (gFirstTextHere.exchange(false)) {
    // Here, from eSpeak's state as it starts, as a fresh synthesis process
    // would render it: the same audio, without the cost of starting a
    // process for a one-sentence program.
    EspeakEngine& engine = EspeakEngine::instance();
    engine.start();
    const std::vector<std::int16_t> samples = renderSession(engine, session.params, utf8, session.aborted);
    const auto bytes = std::as_bytes(std::span(samples));
    return {bytes.begin(), bytes.end()};
  }
  return processes->render({.params = session.paramText,
                            .text = utf8,
                            .process = session.params.process,
                            .lowPriority = session.params.lowPriority,
                            .aborted = &session.aborted,
                            .abortFd = session.abortEvent.get(),
                            .waitedMicroseconds = &session.waitedMicroseconds,
                            .synthesisMicroseconds = &session.synthesisMicroseconds});
}

}  // namespace

extern "C" {

TTS_API int TtsLogin(const char* /*user*/, const char* /*password*/, const char* params) {
  try {
    const std::lock_guard lock(gLoginMutex);
    const std::string_view loginParams = params ? params : "";
    // The dictionary is read here, once: the reading preview and every
    // synthesis process read these same words.
    loadUserDictionary(loginParams);
    std::string dictionary = reading::DictionaryStore::instance().text();
    const std::shared_ptr<SynthesisProcesses> running = currentProcesses();
    if (!running || running->dictionary() != dictionary) {
      // Processes that read another dictionary go with the last render
      // that still holds them.
      ProcessSettings settings = processSettingsFor(loginParams, std::move(dictionary));
      // eSpeak runs in this process at most once, for the first text of the
      // first login, so that text sounds as it would in a process of its own.
      gFirstTextHere = settings.firstTextHere && !EspeakEngine::instance().running();
      auto started = std::make_shared<SynthesisProcesses>(std::move(settings));
      const std::lock_guard processesLock(gProcessesMutex);
      gProcesses = std::move(started);
    }
    SessionRegistry::instance().acceptSessions();
    return TTS_OK;
  } catch (...) {
    return currentFailureCode();
  }
}

TTS_API const char* TtsSessionBegin(const char* params, int* errorCode) {
  try {
    // No parameter text means every default.
    const auto session = SessionRegistry::instance().open(params ? params : "");
    if (!session) {
      setError(errorCode, TTS_ERROR_NOT_LOGGED_IN);
      return nullptr;
    }
    setError(errorCode, TTS_OK);
    return session->id.c_str();
  } catch (...) {
    setError(errorCode, currentFailureCode());
    return nullptr;
  }
}

TTS_API int TtsTextPut(const char* sessionId, const void* text, unsigned int length, const char* /*params*/) {
  try {
    const auto session = sessionId ? SessionRegistry::instance().find(sessionId) : nullptr;
    if (!session) return TTS_ERROR_NO_SESSION;
    if (session->aborted) return TTS_ERROR_ABORTED;
    if (!text && length > 0) return TTS_ERROR_NO_TEXT;

    {  // A failed text leaves nothing of the previous one behind.
      const std::lock_guard lock(session->mutex);
      session->hasText = false;
      session->audio.clear();
      session->delivered = 0;
    }
    const std::span bytes(static_cast<const std::byte*>(text), text ? length : 0U);
    std::vector<std::byte> audio = synthesise(*session, bytes);
    if (session->aborted) return TTS_ERROR_ABORTED;

    const std::lock_guard lock(session->mutex);
    session->audio = std::move(audio);
    session->delivered = 0;
    session->hasText = true;
    return TTS_OK;
  } catch (...) {
    return currentFailureCode();
  }
}

TTS_API const void* TtsAudioGet(const char* sessionId, unsigned int* length, int* synthStatus, int* errorCode) {
  // Whatever happens the caller sees a finished status, so its loop ends.
  if (length) *length = 0;
  if (synthStatus) *synthStatus = TTS_AUDIO_DONE;
  setError(errorCode, TTS_OK);
  try {
    const auto session = sessionId ? SessionRegistry::instance().find(sessionId) : nullptr;
    if (!session) {
      // A session that a logout ended keeps its last piece until now.
      if (sessionId) SessionRegistry::instance().releaseEnded(sessionId);
      setError(errorCode, TTS_ERROR_NO_SESSION);
      return nullptr;
    }
    if (!length) {
      setError(errorCode, TTS_ERROR_INVALID_PARAMS);
      return nullptr;
    }
    if (session->aborted) {
      setError(errorCode, TTS_ERROR_ABORTED);
      return nullptr;
    }
    const std::lock_guard lock(session->mutex);
    if (!session->hasText) {
      setError(errorCode, TTS_ERROR_NO_TEXT);
      return nullptr;
    }
    const std::size_t left = session->audio.size() - session->delivered;
    const std::size_t piece = std::min(left, kPieceBytes);
    const auto first = session->audio.begin() + static_cast<std::ptrdiff_t>(session->delivered);
    session->handedOut.assign(first, first + static_cast<std::ptrdiff_t>(piece));
    session->delivered += piece;
    *length = static_cast<unsigned int>(piece);
    if (synthStatus) *synthStatus = session->delivered < session->audio.size() ? TTS_AUDIO_MORE : TTS_AUDIO_DONE;
    return piece ? session->handedOut.data() : nullptr;
  } catch (...) {
    setError(errorCode, currentFailureCode());
    return nullptr;
  }
}

TTS_API int TtsSessionEnd(const char* sessionId, const char* /*hints*/) {
  try {
    if (!sessionId || !SessionRegistry::instance().close(sessionId)) return TTS_ERROR_NO_SESSION;
    return TTS_OK;
  } catch (...) {
    return currentFailureCode();
  }
}

TTS_API int TtsLogout(void) {
  try {
    const std::lock_guard lock(gLoginMutex);
    const bool wasLoggedIn = SessionRegistry::instance().endAll();
    std::shared_ptr<SynthesisProcesses> ended;
    {
      const std::lock_guard processesLock(gProcessesMutex);
      ended = std::move(gProcesses);
    }
    // Renders in progress end now; the processes go with the last of them.
    if (ended) ended->close();
    gFirstTextHere = false;
    return wasLoggedIn ? TTS_OK : TTS_ERROR_NOT_LOGGED_IN;
  } catch (...) {
    return currentFailureCode();
  }
}

TTS_API int TtsSessionAbort(const char* sessionId) {
  try {
    const auto session = sessionId ? SessionRegistry::instance().find(sessionId) : nullptr;
    if (!session) return TTS_ERROR_NO_SESSION;
    session->abort();
    if (const auto processes = currentProcesses()) processes->wakeWaiters();
    return TTS_OK;
  } catch (...) {
    return currentFailureCode();
  }
}

TTS_API int TtsSessionTimes(const char* sessionId, unsigned long long* waitedMicroseconds,
                            unsigned long long* synthesisMicroseconds) {
  try {
    const auto session = sessionId ? SessionRegistry::instance().find(sessionId) : nullptr;
    if (!session) return TTS_ERROR_NO_SESSION;
    if (waitedMicroseconds) *waitedMicroseconds = session->waitedMicroseconds.load();
    if (synthesisMicroseconds) *synthesisMicroseconds = session->synthesisMicroseconds.load();
    return TTS_OK;
  } catch (...) {
    return currentFailureCode();
  }
}

TTS_API const char* TtsErrorMessage(int errorCode) {
  switch (errorCode) {
    case TTS_OK:
      return "no error";
    case TTS_ERROR_NOT_LOGGED_IN:
      return "not logged in";
    case TTS_ERROR_INVALID_PARAMS:
      return "a required argument is missing";
    case TTS_ERROR_NO_SESSION:
      return "no such session";
    case TTS_ERROR_ENGINE:
      return "the speech engine failed";
    case TTS_ERROR_NO_TEXT:
      return "no text was given";
    case TTS_ERROR_ABORTED:
      return "the synthesis was aborted";
    case TTS_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case TTS_ERROR_ENCODING:
      return "the text encoding is not available";
    case TTS_ERROR_RESAMPLE:
      return "the audio could not be resampled";
    case TTS_ERROR_INTERNAL:
      return "internal error in the speech library";
    case TTS_ERROR_SYNTHESIS_PROCESS:
      return "the synthesis process ended or stopped answering, also on a second try";
    default:
      return "unknown error";
  }
}

}  // extern "C"
