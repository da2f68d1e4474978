/*
 * Loads Qt's Chinese base translation into the running application; returns the installed
 * translator, or null when there is no application or loading or installing fails.
 */
#include "app/qt_texts.h"

#include <QCoreApplication>
#include <QTranslator>

#include <memory>

namespace vemora::app {

QTranslator* InstallQtChineseTexts(const QString& folder) {
  QCoreApplication* application = QCoreApplication::instance();
  if (!application) return nullptr;
  auto translator = std::make_unique<QTranslator>(application);
  if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder) ||
      !QCoreApplication::installTranslator(translator.get())) {
    return nullptr;
  }
  // Parented to the application, which now owns it; on failure the unique_ptr deletes it.
  return translator.release();
}

}  // namespace vemora::app
