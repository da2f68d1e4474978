#pragma once
// The process-wide state of runs, shared by the GUI thread (the transport
// buttons, the find-saved-file button) and the workers. Every value is an
// atomic or sits behind a lock; who writes and who reads is noted on each.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>

#include "run/window_turns.h"
#include "vemora_audio.h"

namespace vemora {

// The full path of the file the last saving run wrote; empty before any and
// after a cancelled save dialog. Reads and writes never overlap. Any thread.
class SavedPath {
 public:
  std::filesystem::path get() const {
    std::lock_guard lock(mutex_);
    return path_;
  }
  void set(const std::filesystem::path& path) {
    std::lock_guard lock(mutex_);
    path_ = path;
    if (!path.empty()) folder_ = path.parent_path();
  }
  // The folder of the last file saved, kept across a cancelled dialog;
  // empty before any save.
  std::filesystem::path lastFolder() const {
    std::lock_guard lock(mutex_);
    return folder_;
  }

 private:
  mutable std::mutex mutex_;
  std::filesystem::path path_;
  std::filesystem::path folder_;
};

struct RunState {
  // The mark of the run that plays, from its play/save until its playback
  // ends or stop; 0 asks the playback worker to stop. Written by play/save
  // and stop (GUI thread) and by the playback worker's clean-up; read by the
  // playback worker.
  std::atomic<std::uint32_t> runFlag{0};
  // Held by pause and resume (GUI thread) and by the playback worker while it
  // starts a sentence, looks whether it is still sounding and lets it go, so
  // a pause never falls between the worker's look at `paused` and the start
  // of the next sentence. Only short library calls are made under it.
  std::mutex transportMutex;
  // The stream of the sentence now playing, 0 for none (between sentences,
  // before the first). Changed by the playback worker under transportMutex;
  // read by pause and resume on the GUI thread.
  std::atomic<AudioStream> currentStream{0};
  // Set by pause, cleared by resume, stop and the end of playback. While it
  // is set the playback worker starts no sentence.
  std::atomic<bool> paused{false};
  // The byte position of the current stream at the last pause (GUI thread);
  // AUDIO_BAD_POSITION when there was no stream or the library gave none.
  std::atomic<std::uint64_t> savedPosition{AUDIO_BAD_POSITION};
  // Written by the synthesis worker at the end of a run that saves; read by
  // the find-saved-file button.
  SavedPath savedPath;

  // The cache directory belongs to the newest run (its mark): only that run
  // writes sentence files into it or removes it, so a stopped run's last
  // steps never touch the live run's files. Set by play/save (GUI thread);
  // the workers look at it under cacheMutex.
  std::atomic<std::uint32_t> cacheOwner{0};
  // Held while a sentence file is put in place and while a worker removes
  // the cache directory: a run taking the folder over clears out what an
  // older run left only once that run's last write is complete.
  std::mutex cacheMutex;

  // Which runs have the window; a run's closing waits for newer ones.
  WindowTurns windowTurns;
};

}  // namespace vemora
