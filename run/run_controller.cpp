#include "run/run_controller.h"

#include <pthread.h>

#include <atomic>

#include <system_error>
#include <utility>

#include "run/playback_worker.h"
#include "speech/speakable.h"
#include "speech/speech_engine.h"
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
  } else {
    if (!HasSomethingToSay(services_.controls.inputText())) {
      services_.controls.setStatusText(std::string(kNothingToSayText));
      return;
    }
    if (++lastMark_ == 0) ++lastMark_;  // 0 means "not running"
    auto run = std::make_shared<Run>(lastMark_, services_.cacheDirectory);
    // The run flag is set before the worker's thread exists, so even the
    // playback of a one-sentence run sees it.
    state_.runFlag.store(run->mark);
    // A new run is not paused, even after a pause that found no stream.
    state_.paused.store(false);
    // A newer run ends the older ones' playback at once.
    cancelAllPlayback();
    if (active_) {
      pending_.push_back(std::move(run));
    } else {
      start(run);
    }
  }
  WindowControls& controls = services_.controls;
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
  cancelAllPlayback();
  WindowControls& controls = services_.controls;
  controls.showHeardSentence(0);
  controls.setStatusText(std::string(kStoppedText));
  controls.setControlEnabled(WindowControls::Control::playSave, true);
  controls.setControlEnabled(WindowControls::Control::findSavedFile, true);
  controls.setControlEnabled(WindowControls::Control::voiceSettings, true);
}

void RunController::cancelAllPlayback() {
  if (active_) active_->cancelPlayback();
  for (const auto& run : pending_) run->cancelPlayback();
}

void RunController::start(const std::shared_ptr<Run>& run) {
  active_ = run;
  SynthesisWork work{
      .engine = services_.engine,
      .controls = services_.controls,
      .state = state_,
      .run = run,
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
    active_.reset();
    state_.runFlag.store(0);
    stop();
  }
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
  if (active_ == run) active_.reset();
  if (!active_ && !pending_.empty()) {
    std::shared_ptr<Run> next = std::move(pending_.front());
    pending_.pop_front();
    start(next);
  }
}

void RunController::shutdown() {
  if (shutDown_) return;
  shutDown_ = true;
  state_.runFlag.store(0);
  pending_.clear();
  std::shared_ptr<Run> run = std::move(active_);
  // Ask the workers to stop before releasing their waits on this thread, so
  // a released worker sees the request at once.
  if (run) {
    run->cancelPlayback();
    run->synthesis.request_stop();
    services_.engine.Renderer().Abort();
  }
  services_.controls.beginShutdown();
  if (!run) return;
  if (run->synthesis.joinable()) run->synthesis.join();
  std::jthread playback;
  {
    std::lock_guard lock(run->threadMutex);
    playback = std::move(run->playback);
  }
  if (playback.joinable()) playback.join();
  services_.engine.Renderer().ClearAbort();
}

}  // namespace vemora
