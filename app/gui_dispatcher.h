#pragma once
// Carries calls from worker threads to the GUI thread. A call on the GUI
// thread runs directly; a worker's call is posted to the GUI thread and the
// worker waits for its result. Once shutdown has begun, a worker's call
// returns its fallback at once and a call not yet started there is dropped,
// so no worker can be left waiting on a GUI thread that has stopped serving.
//
// Threads: construct and destroy on the GUI thread; call() and await() from
// any thread; beginShutdown() from any thread.

#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QThread>

#if defined(__SANITIZE_THREAD__)
#define VEMORA_TSAN_HAND_OFF 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VEMORA_TSAN_HAND_OFF 1
#endif
#endif
#ifdef VEMORA_TSAN_HAND_OFF
#include <sanitizer/tsan_interface.h>
#endif

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace vemora::app {

class GuiDispatcher {
 public:
  // `context` lives on the GUI thread and receives the posted calls.
  explicit GuiDispatcher(QObject* context);
  ~GuiDispatcher();
  GuiDispatcher(const GuiDispatcher&) = delete;
  GuiDispatcher& operator=(const GuiDispatcher&) = delete;

  bool onGuiThread() const { return QThread::currentThread() == context_->thread(); }
  void beginShutdown();
  bool shutdownBegun() const;

  // Runs `fn` on the GUI thread and returns its result, or `fallback` when
  // shutdown begins before the result is there.
  template <typename T>
  T call(std::function<T()> fn, T fallback) {
    if (onGuiThread()) return fn();
    return await<T>([fn = std::move(fn)](std::function<void(T)> finish) { finish(fn()); }, std::move(fallback));
  }

  // Starts `start` on the GUI thread, handing it `finish`, which it calls on
  // the GUI thread with the result, at once or later (say, when a dialog
  // closes). The caller waits for the result without blocking the GUI: on
  // the GUI thread through a local event loop, on a worker on a condition.
  template <typename T>
  T await(std::function<void(std::function<void(T)>)> start, T fallback);

 private:
  struct Shared {
    std::mutex mutex;
    std::condition_variable wake;
    bool shutdown = false;
  };
  // A posted call travels through Qt's event queue, whose locks
  // ThreadSanitizer cannot see (Debian's Qt is not built for it). The mark,
  // captured last, is moved into place after every other capture, and the
  // call announces that hand-off before it reads any capture. Nothing
  // without ThreadSanitizer.
  struct HandOffMark {
    HandOffMark() = default;
    HandOffMark(HandOffMark&&) noexcept { released(); }
    HandOffMark(const HandOffMark&) noexcept { released(); }
    HandOffMark& operator=(const HandOffMark&) = default;
    static void released() {
#ifdef VEMORA_TSAN_HAND_OFF
      __tsan_release(&token);
#endif
    }
    static void acquired() {
#ifdef VEMORA_TSAN_HAND_OFF
      __tsan_acquire(&token);
#endif
    }
    static inline char token = 0;
  };

  template <typename T>
  struct Pending {
    std::optional<T> value;
    bool abandoned = false;
  };

  QObject* context_;  // outlives every call: its owner begins shutdown before it goes
  std::shared_ptr<Shared> shared_;
};

template <typename T>
T GuiDispatcher::await(std::function<void(std::function<void(T)>)> start, T fallback) {
  auto pending = std::make_shared<Pending<T>>();
  std::shared_ptr<Shared> shared = shared_;

  if (onGuiThread()) {
    QEventLoop loop;
    QPointer<QEventLoop> loopAlive(&loop);
    start([pending, loopAlive](T value) {
      if (pending->value) return;
      pending->value = std::move(value);
      if (loopAlive) loopAlive->quit();
    });
    if (!pending->value) loop.exec();
    return pending->value ? std::move(*pending->value) : std::move(fallback);
  }

  std::function<void(T)> finish = [pending, shared](T value) {
    {
      std::lock_guard lock(shared->mutex);
      if (pending->value || pending->abandoned) return;
      pending->value = std::move(value);
    }
    shared->wake.notify_all();
  };
  std::unique_lock waitLock(shared->mutex);
  if (shared->shutdown) return fallback;
  // Posted under the lock that beginShutdown() takes: a call is either posted
  // before shutdown begins, or not at all.
  QMetaObject::invokeMethod(
      context_,
      [pending, shared, start = std::move(start), finish = std::move(finish), mark = HandOffMark()] {
        HandOffMark::acquired();
        {
          std::lock_guard lock(shared->mutex);
          if (pending->abandoned || shared->shutdown) return;  // dropped
        }
        start(finish);
      },
      Qt::QueuedConnection);
  shared->wake.wait(waitLock, [&] { return pending->value.has_value() || shared->shutdown; });
  if (pending->value) return std::move(*pending->value);
  pending->abandoned = true;
  return fallback;
}

}  // namespace vemora::app
