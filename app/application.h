#pragma once
// Start-up and shutdown of the window program. Construction is the start-up
// up to the window: the run directory as current directory, then the three
// long-lived objects in their order (sentence player, SpeechEngine whose
// player initialises audio output, prompt player). run() loads the main
// window, runs its creation handler (show, voice-cue setting, Login,
// greeting) and the event loop; a close request deletes the cache directory,
// shows "正在关闭请稍后" and speaks the farewell. Destruction is the exit
// routine: workers ended, audio output closed, then the sentence player, the
// SpeechEngine (which logs out) and the prompt player destroyed in that
// order.
//
// Threads: everything here runs on the GUI thread, once the QApplication
// exists and the fatal message box is installed.

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "playback/audio_player.h"
#include "playback/prompt.h"
#include "run/run_controller.h"
#include "speech/application_id.h"
#include "speech/speech_engine.h"

namespace vemora::app {

class AudioCuePlayer;
class MainWindow;

struct ApplicationSettings {
  std::string applicationId = ApplicationId();  // VEMORA_APPID
  std::string promptUrl = PromptBaseUrl();      // VEMORA_PROMPT_URL
  PromptLimits promptLimits;
  std::filesystem::path textFile;  // opened into the text box once the window shows; none when empty
};

// The text file named on the command line (`vemora FILE`, as "Open with"
// passes it): the first argument after the program's name that is not an
// option, or any after "--"; empty when there is none. Qt's own options are
// taken out by QApplication before.
std::filesystem::path TextFileArgument(const QStringList& arguments);

class Application : public QObject {
  Q_OBJECT

 public:
  using Settings = ApplicationSettings;

  // The status text of a Login the library refused, with its reason.
  static std::string LoginFailureText(int errorCode);
  // The status text for a user dictionary whose lines the login skipped
  // (`report` holds one line per skipped line); empty when none were.
  static std::string DictionaryReportText(std::string_view report);

  explicit Application(Settings settings = {});
  ~Application() override;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Loads the main window, runs the creation handler and then the event loop
  // until the window has closed. Returns the loop's status. Once only.
  int run();

  // Ends or awaits every running worker without waiting on the event loop;
  // the first step of the exit routine. Set by whoever starts workers.
  void setWorkerShutdown(std::function<void()> shutdown) { workerShutdown_ = std::move(shutdown); }

  // Told of each step of the exit routine by name, after it is done. For
  // tests.
  void setExitObserver(std::function<void(std::string_view step)> observer) { exitObserver_ = std::move(observer); }

  AudioPlayer& sentencePlayer() { return *sentencePlayer_; }
  SpeechEngine& engine() { return *engine_; }
  AudioPlayer& promptPlayer() { return *promptPlayer_; }
  MainWindow* window() { return window_.get(); }  // null before run()

 signals:
  // The creation handler has ended (greeting over); the window takes input.
  void opened();

 private:
  void loadWindow();
  void creationHandler();
  void closeRequestHandler();
  void exitRoutine();
  void exitStep(std::string_view step);

  Settings settings_;
  std::unique_ptr<AudioPlayer> sentencePlayer_;
  std::unique_ptr<SpeechEngine> engine_;
  std::unique_ptr<AudioPlayer> promptPlayer_;
  std::unique_ptr<AudioCuePlayer> cues_;
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<RunController> runController_;  // the transport buttons and the run's workers
  std::function<void()> workerShutdown_;
  std::function<void(std::string_view)> exitObserver_;
  bool closing_ = false;
};

}  // namespace vemora::app
