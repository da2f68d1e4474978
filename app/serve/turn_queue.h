#pragma once
// TurnQueue: a lock whose turns go in the order they were asked for.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace vemora::serve {

// Turns at one resource (vemora-serve's synthesis), given in the order they
// were asked for. A plain mutex lets a newly arrived thread overtake one just
// woken, so under load a request could wait many turns while later ones went
// first. Each turn is handed straight to the next waiter, and only that one
// is woken. Any thread; lock and unlock as for a mutex, so std::unique_lock
// can hold a turn.
class TurnQueue {
 public:
  void lock();
  void unlock();
  // How many threads wait for a turn.
  std::size_t waiting();

 private:
  struct Waiter {
    std::condition_variable* woken;
    bool* granted;
  };
  std::mutex mutex_;
  bool taken_ = false;          // guarded by mutex_
  std::deque<Waiter> waiters_;  // guarded by mutex_; the oldest first
};

}  // namespace vemora::serve
