#pragma once
// The run controller of the window program: made once the window exists, with
// the window's transport and find-saved-file clicks connected to it.
//
// Threads: GUI thread.

#include <memory>

#include "app/save_target.h"
#include "run/run_controller.h"

namespace vemora {
class AudioPlayer;
class SpeechEngine;
}  // namespace vemora

namespace vemora::app {

class MainWindow;

// The controller for `window`, using `engine` and the sentence player, with
// automatic names from the time-stamp text and the save dialog of the
// window. All three must outlive its shutdown(). `reveal` handles a click of
// find-saved-file on an existing file (unless given, RevealSavedFile, with
// the status bar told when the file cannot be shown).
std::unique_ptr<RunController> MakeRunController(
    MainWindow& window, SpeechEngine& engine, AudioPlayer& sentencePlayer,
    const platform::AppDirectories& directories = platform::appDirectories(),
    std::function<void(const std::filesystem::path&)> reveal = {});

}  // namespace vemora::app
