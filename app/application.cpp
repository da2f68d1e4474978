#include "app/application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <system_error>
#include <thread>

#include "app/cue_player.h"
#include "app/fatal_message.h"
#include "app/main_window.h"
#include "app/run_wiring.h"
#include "platform/app_directories.h"

namespace vemora::app {
namespace {

constexpr const char* kClosingText = "正在关闭请稍后";

// SIGINT and SIGTERM ask the window to close, as the user would: the
// farewell is spoken and the program ends through its exit routine. A second
// one, from a user who will not wait (a prompt holds the window), ends the
// program at once with the cache directory removed, as in vemora-say. The
// handler only writes the signal's number to a pipe; a watcher thread acts.
int g_signalPipe[2] = {-1, -1};

extern "C" void onStopSignal(int signalNumber) {
  const int savedErrno = errno;
  const char byte = static_cast<char>(signalNumber);
  [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
  errno = savedErrno;
}

class StopSignals {
 public:
  // `close` runs on the thread of `context` (the GUI thread); `beforeEnd` on
  // the watcher's thread, while the GUI thread may be held.
  StopSignals(QObject* context, std::function<void()> close, std::function<void()> beforeEnd) {
    if (g_signalPipe[0] < 0) {
      if (::pipe2(g_signalPipe, O_CLOEXEC) != 0) return;
      // The handler never blocks; the watcher waits for bytes.
      ::fcntl(g_signalPipe[1], F_SETFL, O_NONBLOCK);
    }
    watcher_ = std::jthread([context, close = std::move(close), beforeEnd = std::move(beforeEnd)] {
      bool closeAsked = false;
      for (;;) {
        char byte = 0;
        const ssize_t count = ::read(g_signalPipe[0], &byte, 1);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0 || byte == 0) return;
        if (!closeAsked) {
          closeAsked = true;
          QMetaObject::invokeMethod(context, close, Qt::QueuedConnection);
          continue;
        }
        beforeEnd();
        const int signalNumber = static_cast<unsigned char>(byte);
        ::signal(signalNumber, SIG_DFL);
        ::raise(signalNumber);
        ::_exit(128 + signalNumber);  // not reached: the signal ends the process
      }
    });
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &previousInt_);
    ::sigaction(SIGTERM, &action, &previousTerm_);
    installed_ = true;
  }
  ~StopSignals() {
    if (!installed_) return;
    ::sigaction(SIGINT, &previousInt_, nullptr);
    ::sigaction(SIGTERM, &previousTerm_, nullptr);
    // A zero byte ends the watcher; the jthread joins it.
    const char end = 0;
    while (::write(g_signalPipe[1], &end, 1) < 0 && errno == EINTR) {
    }
  }
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  std::jthread watcher_;
  bool installed_ = false;
  struct sigaction previousInt_ {};
  struct sigaction previousTerm_ {};
};

// Whether a dictionary report line names a line of the file: "PATH:LINE: reason".
bool namesALine(std::string_view line) {
  for (std::size_t colon = line.find(':'); colon != std::string_view::npos; colon = line.find(':', colon + 1)) {
    std::size_t end = colon + 1;
    while (end < line.size() && line[end] >= '0' && line[end] <= '9') ++end;
    if (end > colon + 1 && line.substr(end).starts_with(": ")) return true;
  }
  return false;
}

}  // namespace

std::string Application::LoginFailureText(int errorCode) {
  return "语音引擎登录失败：" + SpeechRenderer::ErrorMessage(errorCode);
}

std::string Application::DictionaryReportText(std::string_view report) {
  // "PATH:LINE: reason" names a skipped line; "PATH: reason" a file that was
  // not read at all.
  std::size_t lines = 0;
  bool fileRefused = false;
  std::size_t start = 0;
  while (start < report.size()) {
    const std::size_t end = std::min(report.find('\n', start), report.size());
    const std::string_view line = report.substr(start, end - start);
    if (namesALine(line)) {
      ++lines;
    } else if (!line.empty()) {
      fileRefused = true;
    }
    start = end + 1;
  }
  if (fileRefused) return "用户词典无法读取，已跳过";
  if (lines == 0) return {};
  return "用户词典有 " + std::to_string(lines) + " 行无法读取，已跳过";
}

Application::Application(Settings settings) : settings_(std::move(settings)) {
  // Relative paths (and a module library found by its bare name) resolve
  // against the run directory.
  std::error_code ec;
  std::filesystem::current_path(platform::appDirectories().run, ec);
  // Copies that crashed or were killed left their sentence files behind.
  platform::removeAbandonedCacheDirectories(platform::appDirectories().cache);

  // Each construction runs the module-file step: audio, then audio and speech
  // for the engine, whose player's Init opens audio output for the process,
  // then audio for the prompt player.
  sentencePlayer_ = std::make_unique<AudioPlayer>();
  engine_ = std::make_unique<SpeechEngine>();
  promptPlayer_ = std::make_unique<AudioPlayer>();
}

Application::~Application() { exitRoutine(); }

int Application::run() {
  loadWindow();
  const StopSignals stopSignals(
      this,
      [this] {
        if (window_) window_->close();
      },
      [] { platform::removeCacheDirectory(platform::appDirectories().cache); });
  creationHandler();
  // Closed already (a stop signal while the window was being drawn): the
  // loop would never see the window go.
  if (closing_) return 0;
  return QApplication::exec();
}

void Application::loadWindow() {
  cues_ = std::make_unique<AudioCuePlayer>();
  window_ = std::make_unique<MainWindow>(cues_.get());
  connect(window_.get(), &MainWindow::closeRequested, this, &Application::closeRequestHandler);
  // The run (synthesis and playback workers, transport), once the window
  // exists: it takes the window's play/save, pause, stop and find-saved-file
  // clicks, and the exit routine ends its workers first.
  runController_ = MakeRunController(*window_, *engine_, *sentencePlayer_);
  setWorkerShutdown([this] { runController_->shutdown(); });
}

std::filesystem::path TextFileArgument(const QStringList& arguments) {
  bool options = true;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (options && argument == QStringLiteral("--")) {
      options = false;
    } else if (!options || !argument.startsWith(u'-') || argument == QStringLiteral("-")) {
      return std::filesystem::path(argument.toStdString());
    }
  }
  return {};
}

void Application::creationHandler() {
  // The look is the application's style, applied before start-up so that a
  // fatal message box already has it; it covers this window as well.
  window_->show();
  window_->applyVoiceCueSetting();
  // A file from the command line opens as Ctrl+O opens it; a refused one is
  // named in a message box and the text box stays empty.
  if (!settings_.textFile.empty()) window_->openTextFile(settings_.textFile);
  if (const int login = engine_->Login(settings_.applicationId); login != 0) {
    window_->setStatusText(LoginFailureText(login));
  } else if (const std::string report = SpeechRenderer::DictionaryReport(); !report.empty()) {
    // The lines themselves go to standard error; the window says how many.
    std::fputs(report.c_str(), stderr);
    if (report.back() != '\n') std::fputc('\n', stderr);
    window_->setStatusText(DictionaryReportText(report));
  }
  // Drawn before the greeting holds this thread; input waits until after it.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // A close request meanwhile has said the farewell; no greeting after it.
  if (closing_) return;
  SpeakPrompt(*promptPlayer_, kGreeting, settings_.promptUrl, settings_.promptLimits);
  emit opened();
}

void Application::closeRequestHandler() {
  if (closing_) return;
  closing_ = true;
  // This thread is about to wait for the workers: a worker's fatal report
  // must not wait for it in turn.
  stopServingFatalReports();
  // A sentence still sounding is silenced, and no worker writes into the
  // cache, before it is deleted and the farewell is spoken.
  if (workerShutdown_) workerShutdown_();
  platform::removeCacheDirectory(platform::appDirectories().cache);
  window_->setStatusText(kClosingText);
  // Drawn now: the farewell holds this thread and nothing repaints meanwhile.
  window_->repaint();
  SpeakPrompt(*promptPlayer_, kFarewell, settings_.promptUrl, settings_.promptLimits);
  // The window closes and the event loop ends; the close is never refused.
}

void Application::exitStep(std::string_view step) {
  if (exitObserver_) exitObserver_(step);
}

void Application::exitRoutine() {
  // From here the GUI thread runs no posted calls; a worker's fatal report
  // must not wait for one.
  stopServingFatalReports();
  if (window_) window_->beginShutdown();

  // 1. End or await every running worker before anything they use goes.
  if (workerShutdown_) workerShutdown_();
  exitStep("workers ended");
  // A worker may have written into the cache after the close request.
  platform::removeCacheDirectory(platform::appDirectories().cache);

  window_.reset();
  runController_.reset();  // its workers have ended; it touches nothing more
  cues_.reset();

  // 2. No audio thread may be inside the module when the process ends.
  if (engine_) engine_->player.Free();
  exitStep("audio output closed");

  // 3. The long-lived objects: the engine logs out after the sentence player
  // is gone and before the prompt player goes.
  sentencePlayer_.reset();
  exitStep("sentence player destroyed");
  engine_.reset();
  exitStep("speech engine destroyed");
  promptPlayer_.reset();
  exitStep("prompt player destroyed");
}

}  // namespace vemora::app
