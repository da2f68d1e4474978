#include "app/serve/synthesis.h"

#include "speech/application_id.h"
#include "speech/wav.h"

#include <algorithm>
#include <span>

namespace vemora::serve {

void Cancellation::Cancel() {
  const std::lock_guard lock(mutex_);
  cancelled_ = true;
  if (renderer_ != nullptr) renderer_->Abort();
}

bool Cancellation::Cancelled() const {
  const std::lock_guard lock(mutex_);
  return cancelled_;
}

bool Cancellation::attach(SpeechRenderer* renderer) {
  const std::lock_guard lock(mutex_);
  if (cancelled_) return false;
  renderer_ = renderer;
  return true;
}

void Cancellation::detach() {
  const std::lock_guard lock(mutex_);
  renderer_ = nullptr;
}

bool ModuleSynthesis::Start(std::string& reason, int processes, std::chrono::milliseconds deadline) {
  const int code = owner_.Login(ApplicationId(), {}, processes, deadline);
  if (code != 0) reason = SpeechRenderer::ErrorMessage(code);
  return code == 0;
}

void ModuleSynthesis::Stop() { owner_.Logout(); }

SynthesisOutcome ModuleSynthesis::Synthesise(const SynthesisJob& job, Cancellation& cancellation) {
  // One sentence at a time per renderer; jobs run side by side.
  SpeechRenderer renderer{SpeechRenderer::LibraryInPlace{}};
  SynthesisOutcome outcome;
  if (!cancellation.attach(&renderer)) {
    outcome.result = SynthesisOutcome::Result::cancelled;
    outcome.reason = "cancelled";
    return outcome;
  }
  struct Detach {
    Cancellation& cancellation;
    ~Detach() { cancellation.detach(); }
  } const detach{cancellation};

  // Reserved, not touched: only the pages the audio fills take memory.
  outcome.body.reserve(kWavHeaderSize + std::min(job.expectedAudioBytes, job.maxAudioBytes));
  outcome.body.resize(kWavHeaderSize);
  bool tooLong = false;
  const auto keep = [&](std::span<const std::byte> piece) {
    if (tooLong || outcome.body.size() - kWavHeaderSize + piece.size() > job.maxAudioBytes) {
      tooLong = true;  // the rest is dropped: the answer stays within its cap
      return;
    }
    outcome.body.append(reinterpret_cast<const char*>(piece.data()), piece.size());
  };
  for (const std::string& sentence : job.sentences) {
    RenderedSentence rendered = renderer.RenderSentence(sentence, job.options, keep);
    outcome.waited += rendered.waited;
    outcome.synthesis += rendered.synthesis;
    if (!rendered.ok() || tooLong) {
      outcome.body = std::string();
      if (cancellation.Cancelled()) {
        outcome.result = SynthesisOutcome::Result::cancelled;
        outcome.reason = "cancelled";
      } else if (tooLong) {
        outcome.result = SynthesisOutcome::Result::tooLong;
      } else {
        outcome.reason = std::move(rendered.reason);
      }
      return outcome;
    }
  }
  outcome.result = SynthesisOutcome::Result::ok;
  return outcome;
}

}  // namespace vemora::serve
