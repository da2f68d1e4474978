// Start of the window program: the look and the fatal message box first, so
// a module that cannot be bound is reported in a box of the program's style;
// then start-up, the window and its event loop, and the exit routine.

#include <QApplication>

#include "app/application.h"
#include "app/fatal_message.h"
#include "app/look.h"

int main(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vemora"));
  // Ties the window to the installed desktop entry (vemora.desktop).
  QApplication::setDesktopFileName(QStringLiteral("vemora"));
  vemora::app::applyLook(qtApplication);
  vemora::app::installFatalMessageBox();

  vemora::app::Application application;
  return application.run();
}
