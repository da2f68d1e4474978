#pragma once
// Qt's own texts (the file dialogs, their buttons, the overwrite question)
// in Chinese, as every other text of the window is, whatever the locale.
// GUI thread, once the QApplication exists.

#include <QLibraryInfo>
#include <QString>

class QTranslator;

namespace vemora::app {

// Loads qtbase_zh_CN.qm from `folder` and installs it in the application,
// which owns it. Null, with nothing changed, when the file is missing or
// unreadable: the program then runs with Qt's English texts.
QTranslator* InstallQtChineseTexts(const QString& folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath));

}  // namespace vemora::app
