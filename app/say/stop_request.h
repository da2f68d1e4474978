#pragma once
// SIGINT and SIGTERM ask a run to stop: the handler only records the
// signal; the run looks between sentences and while it plays, and cleans up
// on its own thread.

namespace vemora::say {

// Any thread, once, before the first thing that would need cleaning up.
void InstallStopHandlers();

// The signal that asked to stop, 0 while none did. Any thread.
int StopSignal();

// Throws SayError with status 128 + signal when a stop was asked. Any thread.
void ThrowIfStopRequested();

}  // namespace vemora::say
