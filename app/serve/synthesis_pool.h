#pragma once
// Requests rendered side by side on a machine with several cores. eSpeak
// renders one text at a time per process, so the pool holds the server's own
// speech library and processes of their own besides. Each synthesis process
// is this program started again with kSynthesisWorkerArgument and a socket as
// file descriptor 3; it loads the speech library, logs in and answers jobs
// (synthesis_wire.h) until the socket closes.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "app/serve/synthesis.h"
#include "app/serve/turn_queue.h"

namespace vemora::serve {

inline constexpr std::string_view kSynthesisWorkerArgument = "--synthesis-worker";
// The descriptor a synthesis process is given its socket on.
inline constexpr int kSynthesisWorkerFd = 3;

// The life of a synthesis process, on the socket `fd`: 0 when the server
// closed it, 1 when the library did not start or the socket broke (with a
// line on standard error). The process's main thread.
int RunSynthesisWorker(int fd);

class SynthesisPool final : public Synthesis {
 public:
  // `local`, when given, is the pool's first place: a started synthesis in
  // this process, which outlives the pool; a job goes there whenever it is
  // free, as it answers without a trip to another process. `processes` more
  // places are processes running `program` with kSynthesisWorkerArgument.
  SynthesisPool(Synthesis* local, std::filesystem::path program, std::size_t processes);
  // Closes the sockets, so the processes end, and waits for them. Only once
  // no Synthesise is running.
  ~SynthesisPool() override;
  SynthesisPool(const SynthesisPool&) = delete;
  SynthesisPool& operator=(const SynthesisPool&) = delete;

  // Starts every process and waits until each has logged in; false, with the
  // first reason, when one did not, and then none is left running. The
  // constructing thread, before any Synthesise.
  bool Start(std::string& reason);

  // A job waits for a free place in the order jobs came. A process that
  // ends before it answers (it crashed, or was killed) is replaced and the
  // job is tried once more on the new one; when that ends too the outcome
  // says so. Any thread, several at once.
  SynthesisOutcome Synthesise(const SynthesisJob& job) override;

  // The running processes' ids, for the tests: only while no Synthesise runs.
  std::vector<pid_t> ProcessIds();

 private:
  struct Process {
    pid_t pid = -1;  // -1: none running
    int fd = -1;     // our end of its socket
  };

  // Starts a process; false with the reason when it could not be started.
  // Its login is awaited by awaitLogin, which ends it when that fails.
  bool spawn(Process& process, std::string& reason);
  bool awaitLogin(Process& process, std::string& reason);
  // Ends the process (killing it if need be) and says how it ended.
  std::string reap(Process& process);
  // Sends the job and reads its outcome; false when the process is gone.
  bool exchange(Process& process, const std::string& job, SynthesisOutcome& outcome);
  SynthesisOutcome synthesiseIn(Process& process, const SynthesisJob& job);
  // A free place: the lowest, so `local` first. A turn must be held.
  std::size_t takeFreePlace();
  void freePlace(std::size_t place);

  Synthesis* const local_;
  const std::filesystem::path program_;
  TurnQueue turns_;
  std::mutex placesMutex_;
  std::vector<bool> busy_;          // guarded by placesMutex_; local_ first when given
  std::vector<Process> processes_;  // an entry is used only by the thread that took its place
};

}  // namespace vemora::serve
