#pragma once
// RunController: the transport buttons (play/save, pause, stop) and the life
// of every run's two workers. Only one synthesis worker runs at a time: a
// play/save while an earlier run's workers are still going (possible after
// stop) queues the new run, which starts when they have reported their end
// to the GUI thread; the GUI thread never waits for them, except in
// shutdown().
//
// Threads: construct, the click handlers, shutdown() and destruction on the
// GUI thread. The workers reach the window only through WindowControls.

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "playback/audio_player.h"
#include "run/run.h"
#include "run/run_state.h"
#include "run/window_controls.h"

namespace vemora {

class SpeechEngine;

// The transport buttons' status texts.
inline constexpr std::string_view kWorkingText = "正在工作中请稍后......";
inline constexpr std::string_view kPausedText = "暂停播放状态";
inline constexpr std::string_view kStoppedText = "已经停止播放";

// The names the workers' threads carry (seen in /proc, top and debuggers).
inline constexpr const char* kSynthesisThreadName = "vemora-synth";
inline constexpr const char* kPlaybackThreadName = "vemora-play";

class RunController {
 public:
  struct Services {
    SpeechEngine& engine;                  // outlives the controller's shutdown()
    AudioPlayer& sentencePlayer;           // likewise
    WindowControls& controls;              // likewise
    std::filesystem::path cacheDirectory;  // this process's sentence files
    std::filesystem::path audioDirectory;  // automatically named saves
    std::function<std::string()> timeText;
    std::function<std::filesystem::path()> chooseSavePath;
    std::chrono::milliseconds pollInterval{5};
  };

  explicit RunController(Services services);
  // Runs shutdown().
  ~RunController();
  RunController(const RunController&) = delete;
  RunController& operator=(const RunController&) = delete;

  // Click of "超级按钮1": resumes a paused run, or starts a new run when the
  // text has something to say.
  void playSave();
  // Click of "超级按钮2": holds the sentence now sounding.
  void pause();
  // Click of "超级按钮3": ends playback; synthesis runs on and saves.
  void stop();

  // Ends every run: workers' calls to the window return at once from now on,
  // playback stops, the sentence being rendered is abandoned and no further
  // one is rendered or saved; then both workers are joined. A worker waiting
  // for the GUI thread or sitting in the save dialog is released, so this
  // never deadlocks. Later clicks do nothing. Call before audio output is
  // freed and before the engine, the player or the window is destroyed.
  void shutdown();

  RunState& state() { return state_; }
  // Workers of every controller now inside their thread routine. Any thread.
  static int liveSynthesisWorkers();
  static int livePlaybackWorkers();
  // Whether no run's worker is alive or queued (GUI thread).
  bool idle() const { return !active_ && pending_.empty(); }

 private:
  void start(const std::shared_ptr<Run>& run);
  bool startPlayback(const std::shared_ptr<Run>& run);
  void workerEnded(const std::shared_ptr<Run>& run);
  void cancelAllPlayback();

  Services services_;
  RunState state_;
  std::uint32_t lastMark_ = 0;
  std::shared_ptr<Run> active_;               // the run whose workers may be alive
  std::deque<std::shared_ptr<Run>> pending_;  // runs waiting for it to end
  bool shutDown_ = false;
};

}  // namespace vemora
