#pragma once
// The playback worker: the thread that sounds a run. It plays sentence files
// 1, 2, 3 … of the run through the sentence player while later sentences are
// still being rendered, and ends after the last file, at a file that is not
// there, or at a stop. Its clean-up deletes the cache directory, clears the
// run flag and gives back the controls play/save took away.

#include <chrono>
#include <string_view>

#include "playback/audio_player.h"
#include "run/run.h"
#include "run/run_state.h"
#include "run/window_controls.h"

namespace vemora {

// Shown when the run renders but no audio output can sound it.
inline constexpr std::string_view kNothingHeardText = "没有可用的音频输出，听不到声音";

struct PlaybackWork {
  AudioPlayer& player;  // the sentence player
  WindowControls& controls;
  RunState& state;
  Run& run;
  // How often the end of a sentence is looked for. A stop does not wait for
  // it: cancelling the run wakes the worker at once.
  std::chrono::milliseconds pollInterval{5};
};

// Shows the run's progress on the window, unless by then another run plays
// or none does. Any thread.
void PostProgress(WindowControls& controls, RunState& state, const Run& run);

// The worker's routine. The playback worker's thread.
void RunPlayback(const PlaybackWork& work);

}  // namespace vemora
