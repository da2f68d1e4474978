// The synthesis process's side of the library: vemora-synth loads the
// library and hands it the socket. Here alone eSpeak NG runs.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "espeak_engine.h"
#include "failure.h"
#include "process_service.h"
#include "process_wire.h"
#include "reading/dictionary_store.h"
#include "reading_glue.h"
#include "session_params.h"
#include "vemora_speech.h"

namespace vemora::speech {
namespace {

// How often a job tells the library that it is still making audio. The
// library gives up on a process that says nothing for kSilenceLimit
// (process_wire.h); a beat every tenth of a second keeps far from that
// even on a loaded machine.
constexpr std::chrono::milliseconds kBeatInterval{100};

// For the tests of crashes and hangs: VEMORA_SYNTHESIS_FAULTS="crash:WORD"
// or "hang:WORD" makes this process die (SIGKILL) or stop (SIGSTOP) on every
// text, or login parameter text, that holds WORD.
void actOnPlantedFault(std::string_view text) {
  const char* setting = std::getenv("VEMORA_SYNTHESIS_FAULTS");
  if (setting == nullptr) return;
  const std::string_view fault(setting);
  const auto colon = fault.find(':');
  if (colon == std::string_view::npos || colon + 1 == fault.size()) return;
  if (text.find(fault.substr(colon + 1)) == std::string_view::npos) return;
  const std::string_view kind = fault.substr(0, colon);
  if (kind == "crash") std::raise(SIGKILL);
  if (kind == "hang") std::raise(SIGSTOP);
}

std::vector<std::int16_t> render(const Job& job, int fd) {
  actOnPlantedFault(job.text);
  static const std::atomic<bool> neverAborted{false};  // an abort kills this process instead
  const SessionParams params = parseSessionParams(job.params);
  // Signs of life while eSpeak renders: empty frames, at most one a beat.
  auto lastBeat = std::chrono::steady_clock::now();
  EspeakEngine::instance().setProgressListener([fd, &lastBeat] {
    const auto now = std::chrono::steady_clock::now();
    if (now - lastBeat < kBeatInterval) return;
    lastBeat = now;
    writeFrameBlocking(fd, {});
  });
  return renderSession(EspeakEngine::instance(), params, job.text, neverAborted);
}

bool answer(int fd, int code, const std::vector<std::int16_t>& samples = {}) {
  return writeFrameBlocking(fd, encodeAnswerHead(code), std::as_bytes(std::span(samples)));
}

}  // namespace

int serveSynthesisProcess(int fd) {
  std::vector<std::byte> payload;
  if (readFrameBlocking(fd, payload) != FrameRead::frame) return 1;
  int loginCode = TTS_OK;
  try {
    const std::optional<Login> login = decodeLogin(payload);
    if (!login) throw SpeechFailure(TTS_ERROR_INVALID_PARAMS, "a login that cannot be read");
    actOnPlantedFault(login->params);
    EspeakEngine::instance().start();
    // The library read the user's dictionary once, at its login: every
    // process reads the same words, whatever the file says by now.
    reading::DictionaryStore::instance().use(login->dictionary);
  } catch (...) {
    loginCode = currentFailureCode();
  }
  if (!answer(fd, loginCode) || loginCode != TTS_OK) return 1;

  for (;;) {
    const FrameRead read = readFrameBlocking(fd, payload);
    if (read == FrameRead::closed) return 0;
    if (read == FrameRead::broken) return 1;  // the library went in the middle of a job
    const std::optional<Job> job = decodeJob(payload);
    if (!job) {
      std::fprintf(stderr, "vemora-synth: a job that cannot be read\n");
      return 1;
    }
    std::vector<std::int16_t> samples;
    int code = TTS_OK;
    try {
      samples = render(*job, fd);
    } catch (...) {
      code = currentFailureCode();
      samples.clear();
    }
    if (!answer(fd, code, samples)) return 1;
  }
}

}  // namespace vemora::speech

extern "C" TTS_API int TtsServeSynthesisProcess(int fd) { return vemora::speech::serveSynthesisProcess(fd); }
