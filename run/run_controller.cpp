#include "run/run_controller.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>

#include "run/playback_worker.h"
#include "speech/speakable.h"
#include "run/synthesis_worker.h"

namespace vemora {

namespace {

std::atomic<int> g_liveSynthesisWorkers{0};
std::atomic<int> g_livePlaybackWorkers{0};

// Counts a worker from its first step to its last.
class LiveWorker {
 public:
  explicit LiveWorker(std::atomic<int>& count) : count_(count) { ++count_; }
  ~LiveWorker() { --count_; }
  LiveWorker(const LiveWorker&) = delete;
  LiveWorker& operator=(const LiveWorker&) = delete;

 private:
  std::atomic<int>& count_;
};

}  // namespace

int RunController::liveSynthesisWorkers() { return g_liveSynthesisWorkers.load(); }
int RunController::livePlaybackWorkers() { return g_livePlaybackWorkers.load(); }

RunController::RunController(Services services) : services_(std::move(services)) {}

RunController::~RunController() { shutdown(); }

void RunController::playSave() {
  if (shutDown_) return;
  AudioPlayer& player = services_.sentencePlayer;
  if (state_.paused.load() && state_.runFlag.load() != 0) {
    // Resume the run that plays. Paused between sentences, it has no stream
    // yet: clearing the flag lets the playback worker start the next one.
    std::lock_guard lock(state_.transportMutex);
    const AudioStream stream = state_.currentStream.load();
    const std::uint64_t position = state_.savedPosition.load();
    if (stream != 0 && position != AUDIO_BAD_POSITION) {
      // Play restarts the stream; the position set right after takes the
      // restart's place, so it continues from the paused byte.
      player.Play(stream);
      player.SetPosition(stream, position);
    }
    state_.paused.store(false);
    WindowControls& controls = services_.controls;
    controls.setStatusText(std::string(kWorkingText));
    controls.setControlEnabled(WindowControls::Control::playSave, false);
    controls.setControlEnabled(WindowControls::Control::voiceSettings, false);
  } else {
    startRun(std::nullopt);
  }
}

void RunController::playPart(std::string text) {
  if (shutDown_) return;
  startRun(std::move(text));
}

void RunController::startRun(std::optional<std::string> text) {
  WindowControls& controls = services_.controls;
  if (!HasSomethingToSay(text ? *text : controls.inputText())) {
    controls.setStatusText(std::string(kNothingToSayText));
    return;
  }
  if (++lastMark_ == 0) ++lastMark_;  // 0 means "not running"
  // A newer run ends the older ones' playback at once; they render on for
  // their saves only.
  stopRuns();
  auto run = std::make_shared<Run>(lastMark_, ++lastOrder_, services_.cacheDirectory);
  // The run flag is set before the worker's thread exists, so even the
  // playback of a one-sentence run sees it.
  state_.runFlag.store(run->mark);
  // A new run is not paused, even after a pause that found no stream.
  state_.paused.store(false);
  // From now on only this run writes sentence files.
  state_.cacheOwner.store(run->mark);
  // An older run's figures are not this one's.
  controls.showProgress(std::nullopt);
  start(run, std::move(text));
  controls.setStatusText(std::string(kWorkingText));
  controls.setControlEnabled(WindowControls::Control::playSave, false);
  controls.setControlEnabled(WindowControls::Control::voiceSettings, false);
}

void RunController::pause() {
  if (shutDown_) return;
  AudioPlayer& player = services_.sentencePlayer;
  {
    // Between sentences there is no stream to hold; the flag alone keeps the
    // playback worker from starting the next one.
    std::lock_guard lock(state_.transportMutex);
    const AudioStream stream = state_.currentStream.load();
    std::uint64_t position = AUDIO_BAD_POSITION;
    if (stream != 0) {
      position = player.GetPosition(stream);
      player.Pause(stream);
    }
    state_.savedPosition.store(position);
    state_.paused.store(true);
  }
  WindowControls& controls = services_.controls;
  controls.setStatusText(std::string(kPausedText));
  controls.setControlEnabled(WindowControls::Control::playSave, true);
}

void RunController::stop() {
  if (shutDown_) return;
  state_.runFlag.store(0);
  // A stopped run cannot be resumed: the next play/save starts a new one.
  state_.paused.store(false);
  stopRuns();
  WindowControls& controls = services_.controls;
  controls.showHeardSentence(0);
  controls.showProgress(std::nullopt);
  controls.setStatusText(std::string(kStoppedText));
  controls.setControlEnabled(WindowControls::Control::playSave, true);
  controls.setControlEnabled(WindowControls::Control::findSavedFile, true);
  controls.setControlEnabled(WindowControls::Control::voiceSettings, true);
}

void RunController::stopRuns() {
  if (runs_.empty()) return;
  // A run that saves nothing has nothing left to render once nobody plays it.
  const bool endRendering = services_.controls.optionChecked(WindowControls::Option::doNotSave);
  for (const auto& run : runs_) run->stop(endRendering);
}

void RunController::start(const std::shared_ptr<Run>& run, std::optional<std::string> text) {
  runs_.push_back(run);
  // Held before the thread exists, so an older run's closing already waits for it.
  state_.windowTurns.hold(run->order);
  SynthesisWork work{
      .controls = services_.controls,
      .state = state_,
      .run = run,
      .text = std::move(text),
      .audioDirectory = services_.audioDirectory,
      .startPlayback = [this, run] { return startPlayback(run); },
      .timeText = services_.timeText,
      .chooseSavePath = services_.chooseSavePath,
  };
  try {
    run->synthesis = std::jthread([this, run, work = std::move(work)](std::stop_token stop) {
      ::pthread_setname_np(::pthread_self(), kSynthesisThreadName);
      const LiveWorker live(g_liveSynthesisWorkers);
      RunSynthesis(stop, work);
      services_.controls.postToGuiThread([this, run] {
        run->synthesisEnded = true;
        workerEnded(run);
      });
    });
  } catch (const std::system_error&) {
    // No thread: this run cannot happen; give the controls back.
    forget(run);
    state_.runFlag.store(0);
    stop();
  }
}

void RunController::forget(const std::shared_ptr<Run>& run) {
  std::erase(runs_, run);
  state_.windowTurns.release(run->order);
}

bool RunController::startPlayback(const std::shared_ptr<Run>& run) {
  std::lock_guard lock(run->threadMutex);
  if (run->playbackStarted) return true;
  try {
    run->playback = std::jthread([this, run] {
      ::pthread_setname_np(::pthread_self(), kPlaybackThreadName);
      const LiveWorker live(g_livePlaybackWorkers);
      RunPlayback(PlaybackWork{.player = services_.sentencePlayer,
                               .controls = services_.controls,
                               .state = state_,
                               .run = *run,
                               .pollInterval = services_.pollInterval});
      services_.controls.postToGuiThread([this, run] {
        run->playbackEnded = true;
        workerEnded(run);
      });
    });
  } catch (const std::system_error&) {
    return false;
  }
  run->playbackStarted = true;
  return true;
}

void RunController::workerEnded(const std::shared_ptr<Run>& run) {
  if (shutDown_ || !run->synthesisEnded) return;
  {
    std::lock_guard lock(run->threadMutex);
    // Once synthesis has ended no playback worker starts any more.
    if (run->playbackStarted && !run->playbackEnded) return;
  }
  // Both have reported their last step; joining only waits for them to return.
  run->synthesis.join();
  if (run->playback.joinable()) run->playback.join();
  forget(run);
}

void RunController::shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  state_.runFlag.store(0);
  std::vector<std::shared_ptr<Run>> runs = std::move(runs_);
  runs_.clear();
  // Ask the workers to stop before releasing their waits on this thread, so
  // a released worker sees the request at once.
  for (const auto& run : runs) {
    run->cancelPlayback();
    run->synthesis.request_stop();
    run->renderer.Abort();
  }
  services_.controls.beginShutdown();
  for (const auto& run : runs) {
    if (run->synthesis.joinable()) run->synthesis.join();
    std::jthread playback;
    {
      std::lock_guard lock(run->threadMutex);
      playback = std::move(run->playback);
    }
    if (playback.joinable()) playback.join();
  }
}

}  // namespace vemora
