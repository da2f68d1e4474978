// The synthesis processes: eSpeak NG keeps its state in globals, so each
// process (vemora-synth, beside the library) renders one text at a time with
// an eSpeak of its own, and sessions on different threads render side by
// side in different processes. The library itself never starts eSpeak, so a
// synthesis that crashes or hangs takes down only its process.
#ifndef VEMORA_SPEECH_SYNTHESIS_PROCESSES_H
#define VEMORA_SPEECH_SYNTHESIS_PROCESSES_H

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "process_wire.h"
#include "unique_fd.h"

namespace vemora::speech {

class Spawner;

struct ProcessSettings {
  std::string loginParams;  // handed to every process's login
  std::string dictionary;   // the user dictionary's text, read once by the library
  std::size_t processes = 1;
  // How long a process may take to log in, or to answer a job before it is
  // taken for hung; a job's grows by kDeadlinePerTextByte.
  std::chrono::milliseconds deadline{30'000};
  // A rendering process that says nothing for this long is taken for hung.
  std::chrono::milliseconds silence = kSilenceLimit;
  // first_text_here=1: the login's first text renders in the caller's own
  // process (speech_api.cpp), and no process starts until a second text
  // comes. For a one-sentence program, which then pays for no process.
  bool firstTextHere = false;
  std::filesystem::path helper;   // vemora-synth
  std::filesystem::path library;  // this library, which the helper loads
};
inline constexpr std::chrono::milliseconds kDeadlinePerTextByte{20};

// The settings a login parameter text asks for: processes=N (1 to 64,
// otherwise the cores this process may use, at most 8) and
// synthesis_deadline_ms=M (at least 1) and synthesis_silence_ms=S (at least
// 1), with the dictionary's text. The
// helper and the library are found beside this library; empty paths when
// they cannot be had.
ProcessSettings processSettingsFor(std::string_view loginParams, std::string dictionary = {});

struct RenderRequest {
  std::string_view params;  // the session parameter text
  std::string_view text;    // UTF-8
  int process = -1;         // >= 0: always that process (modulo the count)
  bool lowPriority = false;
  const std::atomic<bool>* aborted = nullptr;  // set with abortFd made readable
  int abortFd = -1;
  // Told how long the request waited for a process and how long it took
  // there, when not null.
  std::atomic<std::uint64_t>* waitedMicroseconds = nullptr;
  std::atomic<std::uint64_t>* synthesisMicroseconds = nullptr;
};

class SynthesisProcesses {
 public:
  // Starts every process, the spawning thread first, and waits until the
  // first has logged in. With firstTextHere none starts: each starts when
  // a text needs it. Throws SpeechFailure:
  // TTS_ERROR_ENGINE when the helper cannot be started or its eSpeak does
  // not start. The login thread.
  explicit SynthesisProcesses(ProcessSettings settings);
  // Ends every process. Only once no render() runs.
  ~SynthesisProcesses();
  SynthesisProcesses(const SynthesisProcesses&) = delete;
  SynthesisProcesses& operator=(const SynthesisProcesses&) = delete;

  // The 16-bit little-endian audio of the text. Waits for a free process in
  // the order requests came (a pinned one for its own process; a low one for
  // the one low-priority process), taking one that has logged in before one
  // that is still starting. A process that dies or stops answering is
  // replaced and the job tried once more. Throws SpeechFailure:
  // TTS_ERROR_ABORTED once the request is aborted, TTS_ERROR_NOT_LOGGED_IN
  // after close(), TTS_ERROR_SYNTHESIS_PROCESS when the second try failed as
  // well, or the code the process answered with. Any thread, several at once.
  std::vector<std::byte> render(const RenderRequest& request);

  // Ends every wait and every exchange in progress: a logout. No process is
  // started after it. Any thread.
  void close() noexcept;
  // Wakes the requests waiting for a process, so an aborted one leaves. Any
  // thread.
  void wakeWaiters() noexcept;

  // How many requests wait for a process. Any thread.
  std::size_t waiting() const;

  // The dictionary text every process was given. Any thread.
  const std::string& dictionary() const noexcept { return settings_.dictionary; }

 private:
  struct Slot {
    pid_t pid = -1;  // -1: none running
    UniqueFd socket;
    bool loggedIn = false;
    bool busy = false;  // guarded by mutex_; the rest belongs to the thread that set it
  };
  enum class Outcome { answered, aborted, closed, failed };

  std::size_t acquire(const RenderRequest& request);
  // Which free shared process a newcomer takes, or kNoSlot. mutex_ held.
  std::size_t freeSharedSlot() const;
  void release(std::size_t slot) noexcept;
  void releaseLocked(std::size_t slot) noexcept;  // mutex_ held
  // Starts a process into the slot; false when it cannot be started. The
  // slot's owner, on any thread but the spawner's.
  bool start(Slot& slot, int niceness);
  // A fresh process for the busy slot, started on the spawner's thread,
  // which frees the slot when it is done: the caller does not wait for it.
  void replaceLater(std::size_t slot);
  bool sendLogin(Slot& slot);
  void retire(Slot& slot) noexcept;
  void endProcesses() noexcept;
  int nicenessOf(std::size_t slot) const noexcept;
  Outcome awaitLogin(Slot& slot, int abortFd, int& code);
  Outcome exchange(Slot& slot, const std::string& job, std::chrono::milliseconds deadline, int abortFd,
                   std::vector<std::byte>& answer);

  const ProcessSettings settings_;
  std::unique_ptr<Spawner> spawner_;
  UniqueFd closing_;  // an eventfd, readable once close() was called
  std::atomic<bool> closed_{false};  // set under mutex_, so waiters see it

  // A request waiting for a process. A freed process is handed straight to
  // the oldest request that may take it (one pinned to it first), and only
  // that one is woken (waking them all would have every waiter compete for
  // the cores just to go back to sleep). A request that leaves with a
  // process handed to it hands it on in the same way.
  struct Waiter {
    std::condition_variable woken;
    std::size_t slot = kNoSlot;  // the process handed over
  };
  static constexpr std::size_t kNoSlot = static_cast<std::size_t>(-1);

  mutable std::mutex mutex_;
  std::vector<Slot> slots_;  // settings_.processes, then the low-priority one
  std::deque<Waiter*> shared_;            // guarded by mutex_: requests for any process, oldest first
  std::vector<std::deque<Waiter*>> own_;  // guarded by mutex_: requests for each process as their own
};

}  // namespace vemora::speech

#endif
