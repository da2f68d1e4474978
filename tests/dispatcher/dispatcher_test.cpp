// Many workers calling the GUI thread through one dispatcher while it serves
// events, and shutdown beginning while their calls are in flight: every call
// answers once, with its own value or the fallback, and none runs after
// shutdown has begun. Run under ThreadSanitizer by scripts/tsan.

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "app/gui_dispatcher.h"

namespace vemora::app {
namespace {

using namespace std::chrono_literals;

class DispatcherTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "dispatcher_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) application_ = new QCoreApplication(argc, argv);
  }

  // Serves the GUI thread's events until `done` holds (bounded generously).
  static void serveUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    ASSERT_TRUE(done()) << "the workers did not finish";
  }

  static inline QCoreApplication* application_ = nullptr;
};

TEST_F(DispatcherTest, ManyWorkersEachGetTheirOwnAnswers) {
  QObject context;
  GuiDispatcher dispatcher(&context);
  constexpr int kWorkers = 4;
  constexpr int kCalls = 200;
  int guiCounter = 0;  // touched only on the GUI thread
  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  std::vector<std::jthread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&, w] {
      for (int i = 0; i < kCalls; ++i) {
        const int value = w * 1000 + i;
        const int answer = dispatcher.call<int>(
            [&, value] {
              ++guiCounter;
              return value;
            },
            -1);
        if (answer != value) ++wrong;
        // Deferred answers: the start returns and the finish comes later from
        // the event loop, as with the save dialog.
        const int later = dispatcher.await<int>(
            [&context, value](std::function<void(int)> finish) {
              QTimer::singleShot(0, &context, [finish, value] { finish(value + 1); });
            },
            -1);
        if (later != value + 1) ++wrong;
      }
      ++finished;
    });
  }
  serveUntil([&] { return finished == kWorkers; });
  workers.clear();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(guiCounter, kWorkers * kCalls);
}

TEST_F(DispatcherTest, ShutdownDuringCallsReleasesEveryWorkerAndRunsNothingAfter) {
  QObject context;
  GuiDispatcher dispatcher(&context);
  constexpr int kWorkers = 4;
  std::atomic<bool> shutdownBegun{false};
  std::atomic<int> ranAfterShutdown{0};
  std::atomic<int> answered{0};
  std::atomic<int> fallbacks{0};
  std::atomic<int> finished{0};
  std::vector<std::jthread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      // Calls until shutdown has been seen twice in a row (the fallback).
      int fallbacksInARow = 0;
      while (fallbacksInARow < 2) {
        const int answer = dispatcher.call<int>(
            [&] {
              if (shutdownBegun) ++ranAfterShutdown;
              return 1;
            },
            0);
        if (answer == 1) {
          ++answered;
          fallbacksInARow = 0;
        } else {
          ++fallbacks;
          ++fallbacksInARow;
        }
      }
      ++finished;
    });
  }
  serveUntil([&] { return answered >= 200; });
  // Shutdown begins on the GUI thread between two of its events, as the
  // close request does; the workers' calls in flight are released.
  shutdownBegun = true;
  dispatcher.beginShutdown();
  serveUntil([&] { return finished == kWorkers; });
  workers.clear();
  QCoreApplication::processEvents();  // calls posted before shutdown are dropped now
  EXPECT_EQ(ranAfterShutdown, 0);
  EXPECT_GE(fallbacks, 2 * kWorkers);
  EXPECT_TRUE(dispatcher.shutdownBegun());
}

}  // namespace
}  // namespace vemora::app
