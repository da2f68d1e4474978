// The synthesis process's side of the library: vemora-synth loads the
// library and hands it the socket. Here alone eSpeak NG runs.
#include <unistd.h>

#include <bit>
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
#include "reading_glue.h"
#include "session_params.h"
#include "vemora_speech.h"

namespace vemora::speech {
namespace {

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

std::vector<std::int16_t> render(const Job& job) {
  actOnPlantedFault(job.text);
  static const std::atomic<bool> neverAborted{false};  // an abort kills this process instead
  const SessionParams params = parseSessionParams(job.params);
  std::vector<std::int16_t> samples = renderWithReading(EspeakEngine::instance(), params, job.text, neverAborted);
  applyGain(samples, outputGain(params, samples));
  if constexpr (std::endian::native != std::endian::little) {
    for (std::int16_t& sample : samples) {
      const auto value = static_cast<std::uint16_t>(sample);
      sample = static_cast<std::int16_t>(static_cast<std::uint16_t>((value << 8) | (value >> 8)));
    }
  }
  return samples;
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
    const std::string loginParams(reinterpret_cast<const char*>(payload.data()), payload.size());
    actOnPlantedFault(loginParams);
    EspeakEngine::instance().start();
    loadUserDictionary(loginParams);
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
      samples = render(*job);
    } catch (...) {
      code = currentFailureCode();
      samples.clear();
    }
    if (!answer(fd, code, samples)) return 1;
  }
}

}  // namespace vemora::speech

extern "C" TTS_API int TtsServeSynthesisProcess(int fd) { return vemora::speech::serveSynthesisProcess(fd); }
