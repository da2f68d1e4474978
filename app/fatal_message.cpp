#include "app/fatal_message.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include <cstdio>
#include <future>
#include <string>

#include "platform/binding.h"

namespace vemora::app {
namespace {

void showFatalMessage(const std::string& message) {
  std::fprintf(stderr, "vemora: %s\n", message.c_str());
  std::fflush(stderr);
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  const QString text = QString::fromStdString(message);
  auto show = [text] {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("错误"), text, QMessageBox::Ok);
    box.exec();
  };
  if (QThread::currentThread() == app->thread()) {
    show();
    return;
  }
  // A worker waits until the user has read the box; the process ends then.
  auto shown = std::make_shared<std::promise<void>>();
  std::future<void> done = shown->get_future();
  QMetaObject::invokeMethod(
      app,
      [show, shown] {
        show();
        shown->set_value();
      },
      Qt::QueuedConnection);
  done.wait();
}

}  // namespace

void installFatalMessageBox() { platform::setFatalHandler(&showFatalMessage); }

}  // namespace vemora::app
