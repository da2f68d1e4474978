#pragma once
// Hand-over of rendered sentences from the synthesis thread to the thread
// that plays them. It holds one sentence, so at most three sentences' audio
// exist at once (being rendered, waiting, playing) however long the text.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>

#include "speech/speech_renderer.h"

namespace vemora::say {

class AudioQueue {
 public:
  using Audio = RenderedSentence;
  enum class Take { Audio, NotYet, Finished };

  // Producer: waits while a sentence is waiting; false once Cancel was called
  // (the audio is dropped).
  bool Push(Audio audio);
  // Producer: no more sentences; `failure` is rethrown to the consumer.
  void Finish(std::exception_ptr failure = nullptr);

  // Consumer: waits up to `timeout` for the next sentence. Finished after the
  // last one; rethrows the producer's failure.
  Take Pop(Audio& out, std::chrono::milliseconds timeout);
  // Consumer: gives up; the producer's next Push returns false.
  void Cancel();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<Audio> waiting_;
  bool finished_ = false;
  bool cancelled_ = false;
  std::exception_ptr failure_;
};

}  // namespace vemora::say
