#include "app/serve/synthesis.h"

#include <mutex>

#include "speech/application_id.h"

namespace vemora::serve {

bool InProcessSynthesis::Start(std::string& reason) {
  const int code = renderer_.Login(ApplicationId());
  if (code != 0) reason = SpeechRenderer::ErrorMessage(code);
  return code == 0;
}

SynthesisOutcome InProcessSynthesis::Synthesise(const SynthesisJob& job) {
  using Clock = std::chrono::steady_clock;
  const auto microseconds = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d); };
  SynthesisOutcome outcome;
  const Clock::time_point asked = Clock::now();
  const std::lock_guard turn(turns_);
  const Clock::time_point started = Clock::now();
  outcome.waited = microseconds(started - asked);
  for (const std::string& sentence : job.sentences) {
    RenderedSentence rendered = renderer_.RenderSentence(sentence, job.options);
    if (!rendered.ok()) {
      outcome.reason = std::move(rendered.reason);
      outcome.audio.clear();
      outcome.synthesis = microseconds(Clock::now() - started);
      return outcome;
    }
    outcome.audio.insert(outcome.audio.end(), rendered.audio.begin(), rendered.audio.end());
  }
  outcome.ok = true;
  outcome.synthesis = microseconds(Clock::now() - started);
  return outcome;
}

}  // namespace vemora::serve
