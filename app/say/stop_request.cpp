#include "app/say/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>

#include "app/say/partial_output.h"
#include "app/say/say_error.h"

namespace vemora::say {
namespace {

// Written by the signal handler, read by every thread.
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

// The handler writes the signal number here; the watcher reads it. A zero
// byte asks the watcher to end.
int g_wakeRead = -1;
int g_wakeWrite = -1;

extern "C" void onStopSignal(int signalNumber) {
  const int savedErrno = errno;
  int expected = 0;
  if (g_stopSignal.compare_exchange_strong(expected, signalNumber)) {
    const char byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(g_wakeWrite, &byte, 1);
    errno = savedErrno;
    return;
  }
  // The second signal: the user does not want to wait for the cleanup.
  RemovePartialOutput();
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

}  // namespace

void InstallStopHandlers() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) throw SayError(std::string("cannot watch for signals: ") + std::strerror(errno));
  g_wakeRead = fds[0];
  g_wakeWrite = fds[1];
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int StopSignal() { return g_stopSignal.load(std::memory_order_relaxed); }

void ThrowIfStopRequested() {
  if (const int signalNumber = StopSignal(); signalNumber != 0) {
    const char* name = sigabbrev_np(signalNumber);
    throw SayError(name ? "stopped by SIG" + std::string(name) : "stopped by signal " + std::to_string(signalNumber),
                   128 + signalNumber);
  }
}

StopWatcher::StopWatcher(std::function<void()> onStop)
    : thread_([onStop = std::move(onStop)] {
        for (;;) {
          char byte = 0;
          const ssize_t count = ::read(g_wakeRead, &byte, 1);
          if (count < 0 && errno == EINTR) continue;
          if (count <= 0 || byte == 0) return;
          onStop();
        }
      }) {}

StopWatcher::~StopWatcher() {
  const char end = 0;
  while (::write(g_wakeWrite, &end, 1) < 0 && errno == EINTR) {
  }
}

}  // namespace vemora::say
