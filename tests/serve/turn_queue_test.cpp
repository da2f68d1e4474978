// TurnQueue gives turns in the order they were asked for, to no more
// threads at once than it has turns.

#include "app/serve/turn_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <numeric>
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

// Waits, with a generous bound, until `count` threads have had their turn.
bool waitForTurnsTaken(std::mutex& mutex, const std::vector<int>& order, std::size_t count) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (;;) {
    {
      const std::lock_guard lock(mutex);
      if (order.size() >= count) return order.size() == count;
    }
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::yield();
  }
}

class TurnQueueTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(TurnQueueTest, TurnsGoInTheOrderAskedAndNoMoreAtOnceThanThereAre) {
  const std::size_t turns = GetParam();
  TurnQueue queue(turns);
  std::mutex orderMutex;
  std::vector<int> order;  // who had a turn, in the order they had it
  std::atomic<std::size_t> holders{0};
  std::atomic<std::size_t> mostHolders{0};
  std::atomic<bool> holding{true};  // a thread keeps its turn while this is set

  for (std::size_t i = 0; i < turns; ++i) queue.lock();  // every thread below has to queue
  std::vector<std::jthread> threads;
  constexpr int kThreads = 6;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      const std::lock_guard turn(queue);
      const std::size_t now = ++holders;
      std::size_t most = mostHolders.load();
      while (most < now && !mostHolders.compare_exchange_weak(most, now)) {
      }
      {
        const std::lock_guard lock(orderMutex);
        order.push_back(i);
      }
      while (holding.load()) std::this_thread::yield();
      --holders;
    });
    // The next thread asks only once this one waits.
    ASSERT_TRUE(waitForWaiting(queue, static_cast<std::size_t>(i + 1)));
  }
  // The turns this thread took, freed one by one: each goes to the oldest
  // waiter, which keeps it.
  for (std::size_t i = 0; i < turns; ++i) {
    queue.unlock();
    ASSERT_TRUE(waitForTurnsTaken(orderMutex, order, i + 1));
  }
  EXPECT_EQ(holders.load(), turns);
  EXPECT_EQ(queue.waiting(), kThreads - turns);
  holding = false;
  threads.clear();  // joins

  std::vector<int> expected(kThreads);
  std::iota(expected.begin(), expected.end(), 0);
  if (turns == 1) {
    EXPECT_EQ(order, expected);  // one holder at a time: the whole order is the queue's
  } else {
    // The first holders in the order they asked; the later ones were given
    // their turns in order too, but held them side by side.
    EXPECT_TRUE(std::equal(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(turns), expected.begin()));
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, expected);
  }
  EXPECT_EQ(mostHolders.load(), turns);
  EXPECT_EQ(queue.waiting(), 0U);
  // All free again: taken without waiting.
  for (std::size_t i = 0; i < turns; ++i) queue.lock();
  for (std::size_t i = 0; i < turns; ++i) queue.unlock();
}

INSTANTIATE_TEST_SUITE_P(Turns, TurnQueueTest, ::testing::Values(1U, 3U));

}  // namespace
}  // namespace vemora::serve
