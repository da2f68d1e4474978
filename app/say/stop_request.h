#pragma once
// SIGINT and SIGTERM ask a run to stop. The handler only records the first
// signal and wakes a watcher thread, which abandons the synthesis in
// progress (a signal handler may not take the library's locks); the run
// then stops at its next look and cleans up on its own thread. A second
// signal ends the program at once: the handler removes the partial output
// (see partial_output.h) and the signal takes its default course.

#include <functional>
#include <thread>

namespace vemora::say {

// Main thread, once, before the first thing that would need cleaning up.
void InstallStopHandlers();

// The signal that asked to stop, 0 while none did. Any thread.
int StopSignal();

// Throws SayError with status 128 + signal when a stop was asked. Any thread.
void ThrowIfStopRequested();

// Calls `onStop` on a thread of its own when the first stop signal arrives
// (also when it arrived before the watcher started). Main thread; destroy it
// before whatever `onStop` uses.
class StopWatcher {
 public:
  explicit StopWatcher(std::function<void()> onStop);
  ~StopWatcher();
  StopWatcher(const StopWatcher&) = delete;
  StopWatcher& operator=(const StopWatcher&) = delete;

 private:
  std::jthread thread_;
};

}  // namespace vemora::say
