#pragma once
// TurnQueue: a lock whose turns go in the order they were asked for.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

namespace vemora::serve {

// Turns at a resource that `turns` holders may use at once (vemora-serve's
// synthesis processes), given in the order they were asked for. A plain
// mutex or semaphore lets a newly arrived thread overtake one just woken, so
// under load a request could wait many turns while later ones went first.
// Each freed turn is handed straight to the oldest waiter, and only that one
// is woken. Any thread; lock and unlock as for a mutex, so std::unique_lock
// can hold a turn (a turn is not tied to the thread that took it).
class TurnQueue {
 public:
  explicit TurnQueue(std::size_t turns = 1) : free_(turns) {}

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
  std::size_t free_;            // guarded by mutex_: turns nobody holds
  std::deque<Waiter> waiters_;  // guarded by mutex_; the oldest first
};

}  // namespace vemora::serve
