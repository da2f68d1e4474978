#pragma once
// The control operations the workers use on the main window. The window
// implements them; texts are UTF-8.
//
// Threads: any thread. A call from a worker is carried out on the GUI thread
// while the worker waits; a call on the GUI thread runs directly. Once
// shutdown has begun, calls from workers return at once: reads give the
// window's initial defaults and changes are dropped.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "run/run_progress.h"
#include "speech/subtitles.h"

namespace vemora {

class WindowControls {
 public:
  // The two options a run reads at its end.
  enum class Option {
    doNotSave,      // "选择框3"
    automaticName,  // "选择框1"
  };
  // The controls the run states take away and give back.
  enum class Control {
    playSave,       // "超级按钮1"
    findSavedFile,  // "超级按钮4"
    voiceSettings,  // "分组框1" with the ten controls inside it
  };

  virtual ~WindowControls() = default;

  virtual std::string inputText() = 0;     // "编辑框1"
  virtual int voiceIndex() = 0;            // "组合框1", -1 when nothing is selected
  virtual std::string textEncoding() = 0;  // "组合框2"
  virtual std::string speedText() = 0;     // "编辑框_语速"
  virtual std::string pitchText() = 0;     // "编辑框_语调"
  virtual int volume() = 0;                // "滑块条1", 1 to 100
  virtual bool optionChecked(Option option) = 0;
  // Subtitles to save beside the speech: the save dialog's choice, which is
  // also the setting for automatic names. A window without one saves none.
  virtual SubtitleFormat subtitles() { return SubtitleFormat::none; }

  // The voice settings each sentence is rendered with.
  struct VoiceSettings {
    int volume = 0;
    int voiceIndex = 0;
    std::string speedText;
    std::string pitchText;
    std::string textEncoding;
  };
  // Reads them in this order: volume, voice, speed, pitch, encoding. A window
  // reads them in one visit to the GUI thread: a worker reads them before
  // every sentence, and each visit is a wait for the GUI thread.
  virtual VoiceSettings voiceSettings() {
    VoiceSettings settings;
    settings.volume = volume();
    settings.voiceIndex = voiceIndex();
    settings.speedText = speedText();
    settings.pitchText = pitchText();
    settings.textEncoding = textEncoding();
    return settings;
  }

  virtual void setStatusText(const std::string& text) = 0;  // part 0 of "状态条1"
  // A run saved its speech at `path`: a window names the file beside the
  // status text until its next run.
  virtual void showSavedFile(const std::filesystem::path& path) { (void)path; }
  virtual void setControlEnabled(Control control, bool enabled) = 0;

  // Sentence `sentence` (from 1, in the run's text as the run read it) is
  // now heard; 0: none is (stopped, or playback has ended). A window that
  // follows along marks it. GUI thread only.
  virtual void showHeardSentence(int sentence) { (void)sentence; }
  // How far the run that plays has come; nothing when no run plays. A
  // window shows it beside the status text. GUI thread only.
  virtual void showProgress(const std::optional<ProgressFigures>& figures) { (void)figures; }

  // Runs the save dialog "通用对话框1" (first filter "音频（.wav）|*.wav",
  // default suffix .wav, starting in `initialFolder` the first time). A
  // `suggested` path (after a failed save) is shown instead: its folder, its
  // name typed in. Returns the chosen full path, or an empty path when the
  // user cancels. The main window stays usable while the dialog is open.
  virtual std::filesystem::path runSaveDialog(const std::filesystem::path& initialFolder,
                                              const std::filesystem::path& suggested = {}) = 0;

  // An application-modal message box owned by the main window, OK only.
  virtual void showMessage(const std::string& caption, const std::string& text) = 0;

  // Runs `task` on the GUI thread and waits until it has run (on the GUI
  // thread it runs at once), so a worker can act on the window and on state
  // the GUI thread owns in one step. Dropped once shutdown has begun.
  virtual void runOnGuiThread(std::function<void()> task) = 0;
  // Queues `task` for the GUI thread and returns at once; tasks run in the
  // order queued, never inside the caller. Dropped once shutdown has begun.
  virtual void postToGuiThread(std::function<void()> task) = 0;
  // From now on workers' calls return at once and queued tasks are dropped.
  // GUI thread.
  virtual void beginShutdown() = 0;
};

}  // namespace vemora
