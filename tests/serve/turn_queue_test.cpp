// TurnQueue gives turns in the order they were asked for, each to one
// thread at a time.

#include "app/serve/turn_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace vemora::serve {
namespace {

// Waits, with a generous bound, until `count` threads queue for a turn.
bool waitForWaiting(TurnQueue& queue, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (queue.waiting() != count) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(TurnQueue, TurnsGoInTheOrderAskedAndOneAtATime) {
  TurnQueue queue;
  std::mutex orderMutex;
  std::vector<int> order;
  int holders = 0;  // guarded by the queue itself
  int mostHolders = 0;

  queue.lock();  // every thread below has to queue
  std::vector<std::jthread> threads;
  constexpr int kThreads = 6;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const std::lock_guard turn(queue);
      mostHolders = std::max(mostHolders, ++holders);
      {
        const std::lock_guard lock(orderMutex);
        order.push_back(i);
      }
      --holders;
    });
    // The next thread asks only once this one waits.
    ASSERT_TRUE(waitForWaiting(queue, static_cast<std::size_t>(i + 1)));
  }
  queue.unlock();
  threads.clear();  // joins

  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mostHolders, 1);
  EXPECT_EQ(queue.waiting(), 0U);
  // Free again: taken without waiting.
  queue.lock();
  queue.unlock();
}

}  // namespace
}  // namespace vemora::serve
