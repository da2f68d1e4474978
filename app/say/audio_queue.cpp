#include "app/say/audio_queue.h"

namespace vemora::say {

bool AudioQueue::Push(Audio audio) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return !waiting_ || cancelled_; });
  if (cancelled_) return false;
  waiting_ = std::move(audio);
  changed_.notify_all();
  return true;
}

void AudioQueue::Finish(std::exception_ptr failure) {
  std::lock_guard lock(mutex_);
  finished_ = true;
  failure_ = failure;
  changed_.notify_all();
}

AudioQueue::Take AudioQueue::Pop(Audio& out, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, timeout, [&] { return waiting_.has_value() || finished_; });
  if (waiting_) {
    out = std::move(*waiting_);
    waiting_.reset();
    changed_.notify_all();
    return Take::Audio;
  }
  if (!finished_) return Take::NotYet;
  if (failure_) std::rethrow_exception(failure_);
  return Take::Finished;
}

void AudioQueue::Cancel() {
  std::lock_guard lock(mutex_);
  cancelled_ = true;
  waiting_.reset();
  changed_.notify_all();
}

}  // namespace vemora::say
