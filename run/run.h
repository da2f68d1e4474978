#pragma once
// One run of play/save: what its synthesis worker, its playback worker and
// the GUI thread share, and the run's two threads.
//
// Threads: as noted per member. The run controller creates a Run on the GUI
// thread, starts its synthesis worker, and joins both threads there once
// each has reported its end.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>

#include "run/run_progress.h"
#include "speech/speech_renderer.h"

namespace vemora {

class Run {
 public:
  Run(std::uint32_t runMark, std::uint64_t runOrder, std::filesystem::path runCacheDirectory)
      : mark(runMark), order(runOrder), cacheDirectory(std::move(runCacheDirectory)) {}
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  const std::uint32_t mark;                    // the run flag's value while this run plays
  const std::uint64_t order;                   // larger for a later run; never repeats
  const std::filesystem::path cacheDirectory;  // where sentence file j is cacheDirectory/j

  // This run's own renderer: a stopped run may still render for its save
  // while a newer run renders, and a renderer takes one thread at a time.
  // RenderSentence on the synthesis worker; Abort from any thread.
  SpeechRenderer renderer;

  // Pieces rendered and heard, and the time left to hear. Any thread.
  RunProgress progress;

  // Stop, or a newer run: nobody plays this run any more. Written on the GUI
  // thread, read by the synthesis worker. Its synthesis
  // worker writes no further sentence file and renders what is left for
  // the save only, behind the live run; with `endRendering` (it saves
  // nothing) it abandons the sentence in progress and ends. Any thread.
  void stop(bool endRendering) {
    stopped_.store(true);
    if (endRendering) {
      renderingEnded_.store(true);
      renderer.Abort();
    }
    cancelPlayback();
  }
  bool stopped() const { return stopped_.load(); }
  bool renderingEnded() const { return renderingEnded_.load(); }

  // Ends the playback worker's waits at once: stop, close and a newer run.
  // Any thread; also before the playback worker has started.
  void cancelPlayback() {
    playbackCancel_.request_stop();
    changed_.notify_all();
  }
  std::stop_token playbackCancelToken() const { return playbackCancel_.get_token(); }
  bool playbackCancelled() const { return playbackCancel_.stop_requested(); }

  // The synthesis worker: sentence file `number` is complete under its name.
  void fileWritten(int number) {
    {
      std::lock_guard lock(mutex_);
      filesWritten_ = number;
    }
    changed_.notify_all();
  }
  // The synthesis worker: no further sentence file comes.
  void allFilesWritten() {
    {
      std::lock_guard lock(mutex_);
      allWritten_ = true;
    }
    changed_.notify_all();
  }

  enum class FileWait { written, noMore, cancelled };
  // The playback worker: waits until sentence file `number` is written, the
  // synthesis worker has written its last file, or playback is cancelled.
  FileWait waitForFile(int number) {
    std::unique_lock lock(mutex_);
    const bool ready =
        changed_.wait(lock, playbackCancelToken(), [&] { return filesWritten_ >= number || allWritten_; });
    if (!ready) return FileWait::cancelled;
    return filesWritten_ >= number ? FileWait::written : FileWait::noMore;
  }
  // The playback worker: waits `interval` unless playback is cancelled
  // first; true when cancelled.
  bool sleepUnlessCancelled(std::chrono::milliseconds interval) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, playbackCancelToken(), interval, [] { return false; });
    return playbackCancelled();
  }

  // Whether the playback worker's clean-up has been, so a file written
  // after it is removed by the synthesis worker. Guarded by
  // RunState::cacheMutex.
  bool playbackCleanedUp = false;

  // The run's threads. `synthesis` is set on the GUI thread before anything
  // else sees the run; `playback` by the synthesis worker, under
  // threadMutex. Joined on the GUI thread.
  std::jthread synthesis;
  std::mutex threadMutex;
  std::jthread playback;         // guarded by threadMutex
  bool playbackStarted = false;  // guarded by threadMutex

  // Set by the playback worker when no audio output could sound the run; the
  // synthesis worker's closing status then says so too.
  std::atomic<bool> nothingHeard{false};

  // Set on the GUI thread when each worker has reported its end.
  bool synthesisEnded = false;
  bool playbackEnded = false;

 private:
  std::atomic<bool> stopped_{false};
  std::atomic<bool> renderingEnded_{false};
  std::stop_source playbackCancel_;
  std::mutex mutex_;
  std::condition_variable_any changed_;
  int filesWritten_ = 0;     // guarded by mutex_
  bool allWritten_ = false;  // guarded by mutex_
};

}  // namespace vemora
