#pragma once
// Where vemora-serve's requests are synthesised: the sentences of one
// request, with one set of session options, into one stretch of raw audio
// (16-bit little-endian, 16 kHz mono), written after a WAV header's room in
// one buffer that becomes the answer's body.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "speech/session_parameters.h"
#include "speech/speech_renderer.h"

namespace vemora::serve {

struct SynthesisJob {
  std::vector<std::string> sentences;  // UTF-8
  SessionOptions options;
  std::size_t maxAudioBytes = 0;  // more audio than this fails the job as tooLong
  std::size_t expectedAudioBytes = 0;  // reserved at once, so the buffer never moves
};

struct SynthesisOutcome {
  enum class Result { ok, failed, cancelled, tooLong };
  Result result = Result::failed;
  std::string reason;  // why not, when not ok
  // The WAV header's room (kWavHeaderSize bytes, left for the caller), then
  // every sentence's audio in order, when ok.
  std::string body;
  // Time spent waiting for a turn at the synthesis, and in the synthesis
  // itself (every sentence rendered), as measured where it ran.
  std::chrono::microseconds waited{0};
  std::chrono::microseconds synthesis{0};
  bool ok() const { return result == Result::ok; }
};

// Lets another thread end one job: a job not yet begun never starts, and one
// that renders or waits for a synthesis process is aborted in the speech
// library. Cancel and Cancelled on any thread.
class Cancellation {
 public:
  void Cancel();
  bool Cancelled() const;

 private:
  friend class ModuleSynthesis;
  // The job's renderer while it renders; false when cancelled already.
  bool attach(SpeechRenderer* renderer);
  void detach();

  mutable std::mutex mutex_;
  bool cancelled_ = false;               // guarded by mutex_
  SpeechRenderer* renderer_ = nullptr;  // guarded by mutex_
};

class Synthesis {
 public:
  virtual ~Synthesis() = default;
  // Any thread, several at once.
  virtual SynthesisOutcome Synthesise(const SynthesisJob& job, Cancellation& cancellation) = 0;
};

// The speech library, which renders each sentence in one of its synthesis
// processes: requests on different threads render side by side, and take
// turns there in the order they came.
class ModuleSynthesis final : public Synthesis {
 public:
  // Logs the library in with `processes` synthesis processes (0: its
  // default) and the hang deadline `deadline` (0: its default); false (with
  // the library's reason) when that fails. The constructing thread, before
  // any Synthesise.
  bool Start(std::string& reason, int processes = 0, std::chrono::milliseconds deadline = {});
  // Logs the library out: syntheses in progress end, and none starts after.
  // Any thread.
  void Stop();
  SynthesisOutcome Synthesise(const SynthesisJob& job, Cancellation& cancellation) override;

 private:
  SpeechRenderer owner_;  // the login; each job renders with a renderer of its own
};

}  // namespace vemora::serve
