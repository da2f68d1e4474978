#include "app/run_wiring.h"

#include <QObject>
#include <QPointer>

#include "app/application.h"
#include "app/main_window.h"
#include "app/time_text.h"

namespace vemora::app {

std::unique_ptr<RunController> MakeRunController(MainWindow& window, SpeechEngine& engine, AudioPlayer& sentencePlayer,
                                                 const platform::AppDirectories& directories,
                                                 std::function<void(const std::filesystem::path&)> reveal) {
  auto controller = std::make_unique<RunController>(RunController::Services{
      .engine = engine,
      .sentencePlayer = sentencePlayer,
      .controls = window,
      .cacheDirectory = directories.cache,
      .audioDirectory = directories.audio,
      .timeText = [] { return TimeToText(); },
      .chooseSavePath = [&window, directories](const std::filesystem::path& suggested) {
        return ChooseSavePath(window, directories, suggested);
      },
  });
  if (!reveal) {
    // The window has only its two message boxes; a file that cannot be shown
    // is said in the status bar. The answer may come after the window is gone.
    reveal = [window = QPointer<MainWindow>(&window)](const std::filesystem::path& path) {
      RevealSavedFile(path, OpenFolderWithDesktop, [window](bool shown) {
        if (!shown && window) window->setStatusText(kCannotRevealText);
      });
    };
  }

  RunController* run = controller.get();
  // After a failed login every sentence would come out empty: say why instead.
  auto loggedIn = [&window, &engine] {
    if (const std::optional<int> login = engine.LoginResult(); login && *login != 0) {
      window.showMessage("文本转语音", Application::LoginFailureText(*login));
      return false;
    }
    return true;
  };
  QObject::connect(&window, &MainWindow::playSaveClicked, &window, [run, loggedIn] {
    if (loggedIn()) run->playSave();
  });
  QObject::connect(&window, &MainWindow::readPartRequested, &window, [run, loggedIn](const std::string& text) {
    if (loggedIn()) run->playPart(text);
  });
  QObject::connect(&window, &MainWindow::pauseClicked, &window, [run] { run->pause(); });
  QObject::connect(&window, &MainWindow::stopClicked, &window, [run] { run->stop(); });
  QObject::connect(&window, &MainWindow::findSavedFileClicked, &window, [run, &window, reveal = std::move(reveal)] {
    FindSavedFile(run->state().savedPath.get(), window, reveal);
  });
  return controller;
}

}  // namespace vemora::app
