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
  // When it does not, shutdown begins, so the workers' calls return and the
  // test fails instead of hanging while their threads are joined.
  [[nodiscard]] static bool serveUntil(GuiDispatcher& dispatcher, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (done()) return true;
    dispatcher.beginShutdown();
    return false;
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
  ASSERT_TRUE(serveUntil(dispatcher, [&] { return finished == kWorkers; })) << "the workers did not finish";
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
          ++fallbacksInARow;
        }
      }
      ++finished;
    });
  }
  ASSERT_TRUE(serveUntil(dispatcher, [&] { return answered >= 200; })) << "the workers were not answered";
  // Shutdown begins on the GUI thread between two of its events, as the
  // close request does; the workers' calls in flight are released.
  shutdownBegun = true;
  dispatcher.beginShutdown();
  ASSERT_TRUE(serveUntil(dispatcher, [&] { return finished == kWorkers; })) << "the workers were not released";
  workers.clear();
  QCoreApplication::processEvents();  // calls posted before shutdown are dropped now
  EXPECT_EQ(ranAfterShutdown, 0);
}

}  // namespace
}  // namespace vemora::app
