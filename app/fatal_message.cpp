#include "app/fatal_message.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

#include "platform/binding.h"

namespace vemora::app {
namespace {

struct ReportState {
  std::mutex mutex;
  std::condition_variable wake;
  std::optional<std::string> waiting;  // a worker's message, posted to the GUI thread
  bool boxOpen = false;                // the GUI thread shows a box; the process ends after it
  bool serving = true;                 // the GUI thread still runs posted calls
};

// Never destroyed: a worker may report while the process is ending.
ReportState& state() {
  static auto* reportState = new ReportState;
  return *reportState;
}

[[noreturn]] void showBoxAndExit(const std::string& message) {
  QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), QString::fromStdString(message), QMessageBox::Ok);
  box.exec();
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

// GUI thread: the posted call of a worker's report.
void showWaitingReport() {
  ReportState& s = state();
  std::string message;
  {
    std::lock_guard lock(s.mutex);
    if (!s.waiting || s.boxOpen) return;
    s.boxOpen = true;
    message = *s.waiting;
  }
  showBoxAndExit(message);
}

void reportFatal(const std::string& message) {
  std::fprintf(stderr, "vemora: %s\n", message.c_str());
  std::fflush(stderr);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;  // no GUI: the binding ends the process
  ReportState& s = state();

  if (QThread::currentThread() == app->thread()) {
    {
      std::lock_guard lock(s.mutex);
      // A box is open already (this report came from inside it): end now.
      if (s.boxOpen) return;
      s.boxOpen = true;
    }
    showBoxAndExit(message);
  }

  // A worker: the GUI thread shows the box and ends the process while this
  // thread waits. Returning ends the process from here.
  std::unique_lock lock(s.mutex);
  if (!s.serving) return;
  if (!s.waiting && !s.boxOpen) {
    s.waiting = message;
    // Posted under the lock, so stopServingFatalReports() either sees the
    // message waiting or has already stopped serving.
    QMetaObject::invokeMethod(app, &showWaitingReport, Qt::QueuedConnection);
  }
  s.wake.wait(lock, [&s] { return !s.serving; });
}

}  // namespace

void installFatalMessageBox() { platform::setFatalHandler(&reportFatal); }

void stopServingFatalReports() {
  ReportState& s = state();
  std::optional<std::string> message;
  {
    std::lock_guard lock(s.mutex);
    if (s.waiting && !s.boxOpen) {
      // The box is shown here; its worker keeps waiting until the process ends.
      s.boxOpen = true;
      message = s.waiting;
    } else {
      s.serving = false;
    }
  }
  s.wake.notify_all();
  if (message) showBoxAndExit(*message);
}

}  // namespace vemora::app
