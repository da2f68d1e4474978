// Qt's own texts in the window's language: the save dialog's title, its
// folder label and buttons, and the overwrite question are Chinese once the
// translation is installed, and stay Qt's own when the file is missing or
// broken, without stopping the program.

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>

#include <gtest/gtest.h>

#include <fstream>

#include "app/qt_texts.h"
#include "support/temp_dir.h"

namespace vemora::app {
namespace {

struct DialogTexts {
  std::string title, lookIn, cancel, overwrite;
};

// What a user sees of Qt's save dialog, and the question it asks before it
// replaces a file.
DialogTexts saveDialogTexts() {
  QFileDialog dialog;
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  DialogTexts texts;
  texts.title = dialog.windowTitle().toStdString();
  if (auto* label = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"))) {
    texts.lookIn = label->text().toStdString();
  }
  if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
    if (QPushButton* cancel = buttons->button(QDialogButtonBox::Cancel)) texts.cancel = cancel->text().toStdString();
  }
  texts.overwrite =
      QCoreApplication::translate("QFileDialog", "%1 already exists.\nDo you want to replace it?").toStdString();
  return texts;
}

TEST(QtChineseTexts, InstalledFromQtsFolderAndSkippedWhenMissingOrBroken) {
  const DialogTexts english = saveDialogTexts();
  ASSERT_EQ(english.title, "Save As") << "another test left a translation installed";
  const DialogTexts chinese{"另存为", "查找范围：", "取消", "%1 已存在。\n您想要替换它吗？"};

  testing::TempDir empty;
  testing::TempDir broken;
  std::ofstream(broken / "qtbase_zh_CN.qm") << "not a translation";
  const struct {
    const char* name;
    QString folder;
    bool installed;
  } cases[] = {
      {"Qt's folder", QLibraryInfo::path(QLibraryInfo::TranslationsPath), true},
      {"missing", QString::fromStdString(empty.path().string()), false},
      {"broken", QString::fromStdString(broken.path().string()), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTranslator* translator = InstallQtChineseTexts(c.folder);
    EXPECT_EQ(translator != nullptr, c.installed);
    const DialogTexts shown = saveDialogTexts();
    const DialogTexts& expected = c.installed ? chinese : english;
    EXPECT_EQ(shown.title, expected.title);
    EXPECT_EQ(shown.lookIn, expected.lookIn);
    EXPECT_EQ(shown.cancel, expected.cancel);
    EXPECT_EQ(shown.overwrite, expected.overwrite);
    if (translator) {
      QCoreApplication::removeTranslator(translator);
      delete translator;
    }
  }
}

}  // namespace
}  // namespace vemora::app
