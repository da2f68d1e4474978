#pragma once
// The synthesis worker: the thread a new run of play/save starts. It cuts the
// window's text into sentences, renders each with the voice settings in force
// at that moment, writes it as sentence file j into the cache directory,
// starts the run's playback worker after the first file, and at the end saves
// the whole speech as one WAV file unless the user chose not to.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "run/run.h"
#include "run/run_state.h"
#include "run/window_controls.h"

namespace vemora {

// Status texts of a run that are not the transport buttons' own.
inline constexpr std::string_view kAllCachedText = "已经全部缓存到本地了";
inline constexpr std::string_view kSaveFailedText = "保存失败：";
// Instead of kAllCachedText when sentences could not be made: followed by
// their count, kSentencesFailedMiddle, the first one's number and the
// library's reason: "已经缓存到本地了，但有3句没有合成（第1句：...）".
inline constexpr std::string_view kSentencesFailedText = "已经缓存到本地了，但有";
inline constexpr std::string_view kSentencesFailedMiddle = "句没有合成（第";
// Likewise for sentence files that could not be written, with the file and
// the system's reason: "已经缓存到本地了，但有2句没有写入缓存（第1句：...）";
// after the sentences not made when there are both, joined by "，".
inline constexpr std::string_view kSentencesUnwrittenMiddle = "句没有写入缓存（第";
// A text with nothing to say (empty, or only white space and punctuation)
// starts no run, or ends one at once when the text was emptied while the run
// waited for an earlier one: nothing is cached or saved, so no empty
// recording replaces one saved before.
inline constexpr std::string_view kNothingToSayText = "没有可朗读的文字";

// The run renders with its own renderer (Run::renderer) under the login of
// the program's SpeechEngine, which outlives the worker.
struct SynthesisWork {
  WindowControls& controls;
  RunState& state;
  std::shared_ptr<Run> run;
  // The part of the text to speak (from the cursor, a selection); nothing
  // for the whole text of "编辑框1", read when the worker starts.
  std::optional<std::string> text;
  std::filesystem::path audioDirectory;  // automatic names go here
  // Starts the run's playback worker; false when the thread could not be
  // started (tried again after the next sentence file).
  std::function<bool()> startPlayback;
  // The time-stamp text of now, for automatic names.
  std::function<std::string()> timeText;
  // The save dialog, showing the suggested path when there is one (a save
  // that failed): the chosen full path, empty when cancelled.
  std::function<std::filesystem::path(const std::filesystem::path& suggested)> chooseSavePath;
};

// The worker's routine. A stop request (the program closing) ends it after
// the sentence being rendered, without saving. Once the run is stopped
// (Run::stop) it writes no further sentence file, renders the rest at low
// priority for its save, and ends at once when nothing is to be saved. Its
// closing status and save dialog wait while a newer run has the window
// (RunState::windowTurns). The synthesis worker's thread.
void RunSynthesis(std::stop_token stop, const SynthesisWork& work);

}  // namespace vemora
