#include "app/say/stop_request.h"

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

#include "app/say/say_error.h"

namespace vemora::say {
namespace {

std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

extern "C" void recordStop(int signalNumber) { g_stopSignal.store(signalNumber, std::memory_order_relaxed); }

}  // namespace

void InstallStopHandlers() {
  struct sigaction action {};
  action.sa_handler = recordStop;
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

}  // namespace vemora::say
