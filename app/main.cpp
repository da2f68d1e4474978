// Start of the window program: the look, Qt's texts in Chinese and the fatal
// message box first, so a module that cannot be bound is reported in a box of
// the program's style; then start-up, the window and its event loop, and the
// exit routine.

#include <QApplication>

#include <utility>

#include "app/application.h"
#include "app/fatal_message.h"
#include "app/look.h"
#include "app/qt_texts.h"

int main(int argc, char** argv) {
  QApplication qtApplication(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Vemora"));
  // Ties the window to the installed desktop entry (vemora.desktop).
  QApplication::setDesktopFileName(QStringLiteral("vemora"));
  vemora::app::applyLook(qtApplication);
  // Every text of the window is Chinese; Qt's dialogs speak it too when the
  // translation is installed, and English otherwise.
  vemora::app::InstallQtChineseTexts();
  vemora::app::installFatalMessageBox();

  vemora::app::ApplicationSettings settings;
  settings.textFile = vemora::app::TextFileArgument(QApplication::arguments());
  vemora::app::Application application(std::move(settings));
  return application.run();
}
