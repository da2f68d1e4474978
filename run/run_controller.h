#pragma once
// RunController: the transport buttons (play/save, pause, stop) and the life
// of every run's two workers. A play/save after stop starts its run at once:
// the stopped run renders on, with its own renderer and behind the live run,
// only for its save, and its closing waits until the newer runs have
// finished with the window. The GUI thread never waits for a worker, except
// in shutdown().
//
// Threads: construct, the click handlers, shutdown() and destruction on the
// GUI thread. The workers reach the window only through WindowControls.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    SpeechEngine& engine;                  // logged in for the runs' renderers; outlives shutdown()
    AudioPlayer& sentencePlayer;           // likewise
    WindowControls& controls;              // likewise
    std::filesystem::path cacheDirectory;  // this process's sentence files
    std::filesystem::path audioDirectory;  // automatically named saves
    std::function<std::string()> timeText;
    std::function<std::filesystem::path(const std::filesystem::path& suggested)> chooseSavePath;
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
  // The context menu's "从光标处朗读" and "朗读选中文字": a new run of `text`,
  // a part of the text box, even while another plays or is paused.
  void playPart(std::string text);
  // Click of "超级按钮2": holds the sentence now sounding.
  void pause();
  // Click of "超级按钮3": ends playback; synthesis runs on for the save, and
  // ends at once when "选择框3" (do not save) is checked.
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
  // Whether no run's worker is alive (GUI thread).
  bool idle() const { return runs_.empty(); }

 private:
  void startRun(std::optional<std::string> text);
  void start(const std::shared_ptr<Run>& run, std::optional<std::string> text);
  bool startPlayback(const std::shared_ptr<Run>& run);
  void workerEnded(const std::shared_ptr<Run>& run);
  void stopRuns();
  void forget(const std::shared_ptr<Run>& run);

  Services services_;
  RunState state_;
  std::uint32_t lastMark_ = 0;
  std::uint64_t lastOrder_ = 0;
  std::vector<std::shared_ptr<Run>> runs_;  // runs whose workers may be alive, oldest first
  bool shutDown_ = false;
};

}  // namespace vemora
