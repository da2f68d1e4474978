#include "app/serve/turn_queue.h"

namespace vemora::serve {

void TurnQueue::lock() {
  std::unique_lock lock(mutex_);
  if (free_ > 0) {  // nobody waits while a turn is free
    --free_;
    return;
  }
  std::condition_variable woken;
  bool granted = false;
  waiters_.push_back({&woken, &granted});
  woken.wait(lock, [&] { return granted; });
}

void TurnQueue::unlock() {
  const std::lock_guard lock(mutex_);
  if (waiters_.empty()) {
    ++free_;
    return;
  }
  const Waiter next = waiters_.front();
  waiters_.pop_front();
  *next.granted = true;
  // Under the lock: the waiter cannot return, ending its condition variable,
  // before this call is done with it.
  next.woken->notify_one();
}

std::size_t TurnQueue::waiting() {
  const std::lock_guard lock(mutex_);
  return waiters_.size();
}

}  // namespace vemora::serve
