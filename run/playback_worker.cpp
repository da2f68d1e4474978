#include "run/playback_worker.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/app_directories.h"

namespace vemora {
namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kWavHeaderBytes = 44;

// A sentence file with samples in it, which an output should be able to open.
bool holdsAudio(const fs::path& file) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  return !ec && size > kWavHeaderBytes;
}

// No output is open: the library answers -1 for the volume before Audio_Init.
bool noOutput(AudioPlayer& player) { return player.GetVolume() < 0.0f; }

// How often the time left is brought up to date while a sentence sounds.
constexpr std::chrono::seconds kProgressInterval{1};

}  // namespace

void PostProgress(WindowControls& controls, RunState& state, const Run& run) {
  controls.postToGuiThread([&state, &controls, mark = run.mark, figures = run.progress.figures()] {
    if (state.runFlag.load() == mark) controls.showProgress(figures);
  });
}

void RunPlayback(const PlaybackWork& work) {
  AudioPlayer& player = work.player;
  RunState& state = work.state;
  Run& run = work.run;
  auto stillWanted = [&] { return !run.playbackCancelled() && state.runFlag.load() == run.mark; };

  bool toldNothingHeard = false;
  for (int n = 1;; ++n) {
    // Until the synthesis worker has written its last file, wait for this
    // one rather than ending the run early.
    if (run.waitForFile(n) != Run::FileWait::written || !stillWanted()) break;
    const fs::path file = run.cacheDirectory / std::to_string(n);
    std::error_code ec;
    if (!fs::exists(file, ec)) break;

    const AudioStream stream = player.StreamCreate(file.string());
    if (stream == 0 && !toldNothingHeard && holdsAudio(file) && noOutput(player)) {
      run.nothingHeard.store(true);
      work.controls.setStatusText(std::string(kNothingHeardText));
      toldNothingHeard = true;
    }
    // A pause pressed between sentences, or before the first, holds this
    // one unstarted until play/save resumes the run.
    bool started = false;
    for (;;) {
      {
        std::lock_guard lock(state.transportMutex);
        // Stop clears the pause too, after the run flag: it must not start the sentence.
        if (!stillWanted()) break;
        if (!state.paused.load()) {
          state.currentStream.store(stream);
          player.Play(stream);
          started = true;
          break;
        }
      }
      if (run.sleepUnlessCancelled(work.pollInterval)) break;
    }
    if (!started) {
      player.StreamFree(stream);
      break;
    }
    run.progress.heard(n);
    PostProgress(work.controls, state, run);
    if (stream != 0) {
      // A stop or a newer run since makes the report stale by the time the
      // GUI thread takes it.
      work.controls.postToGuiThread([&state, &controls = work.controls, mark = run.mark, n] {
        if (state.runFlag.load() == mark) controls.showHeardSentence(n);
      });
    }
    auto lastProgress = std::chrono::steady_clock::now();
    for (;;) {
      std::optional<double> fraction;
      {
        // A paused stream counts as active: the worker waits on it.
        std::lock_guard lock(state.transportMutex);
        if (player.IsActive(stream) == 0) break;
        if (std::chrono::steady_clock::now() - lastProgress >= kProgressInterval) {
          // The position counts bytes of the decoded stream, the length too.
          const std::uint64_t position = player.GetPosition(stream);
          const std::uint64_t length = player.GetLength(stream);
          if (position != AUDIO_BAD_POSITION && length != AUDIO_BAD_POSITION && length > 0) {
            fraction = double(position) / double(length);
          }
        }
      }
      if (fraction) {
        lastProgress = std::chrono::steady_clock::now();
        run.progress.heard(n, *fraction);
        PostProgress(work.controls, state, run);
      }
      if (run.sleepUnlessCancelled(work.pollInterval) || !stillWanted()) break;
    }
    {
      // Pause and resume no longer see it; a newer run's stream stays.
      std::lock_guard lock(state.transportMutex);
      AudioStream ours = stream;
      state.currentStream.compare_exchange_strong(ours, 0);
    }
    player.StreamFree(stream);  // silences it at once if it still sounds
  }

  // Clean-up: the cache directory (while this run owns it), the run flag and
  // the pause (so the next play/save starts a new run), then the controls.
  {
    // A newer run's files stay: the folder is its own now.
    std::lock_guard lock(state.cacheMutex);
    if (state.cacheOwner.load() == run.mark) platform::removeCacheDirectory(run.cacheDirectory);
    run.playbackCleanedUp = true;
  }
  std::uint32_t ours = run.mark;
  state.runFlag.compare_exchange_strong(ours, 0);
  RunState& shared = state;
  work.controls.runOnGuiThread([&shared, &controls = work.controls] {
    // A newer run may have taken the controls meanwhile; they are its own.
    if (shared.runFlag.load() != 0) return;
    shared.paused.store(false);
    controls.showHeardSentence(0);
    controls.showProgress(std::nullopt);
    controls.setControlEnabled(WindowControls::Control::playSave, true);
    controls.setControlEnabled(WindowControls::Control::voiceSettings, true);
    controls.setControlEnabled(WindowControls::Control::findSavedFile, true);
  });
}

}  // namespace vemora
