// Opening a text file into "编辑框1": dropped on the box or chosen with
// Ctrl+O. Files in each usual encoding give the same text and the status bar
// names the file and the encoding; binary, over-large, undecodable and
// missing files are refused with a message and the old text kept. Opening is
// one step that undo takes back; the dialog starts at the last file opened
// and leaves nothing of itself behind.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "app/main_window.h"
#include "app/status_bar.h"
#include "app/text_file_opener.h"
#include "support/encoded_text.h"
#include "support/shown_window.h"
#include "support/temp_dir.h"

namespace vemora::app {
namespace {
namespace fs = std::filesystem;
using testing::encoded;

// Characters written alike in simplified and traditional script, so BIG5 can
// hold the same text; long enough for the detector to be sure.
const std::string kText =
    "天上有山，山中有花草。人在水中，心在天上。\n大小石子在田中，日月在山上。你我他好不好？"
    "我和朋友在家中看花，春天的花很美，秋天的月很明。";

void writeFile(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

struct EncodingCase {
  const char* name;
  std::string bytes;
  const char* shownEncoding;
  std::string text = kText;
  friend void PrintTo(const EncodingCase& c, std::ostream* os) { *os << c.name; }
};

// Too short for the detector to be sure: the reading most like Chinese text.
const std::string kShortTraditional = "我們今天去看電影。";
const std::string kShortJapanese = "こんにちは、世界。";

std::vector<EncodingCase> encodingCases() {
  return {
      {"Utf8", kText, "UTF-8"},
      {"Utf8WithMark", "\xEF\xBB\xBF" + kText, "UTF-8"},
      {"Utf16LeWithMark", "\xFF\xFE" + encoded(kText, "UTF-16LE"), "UTF-16LE"},
      {"Utf16BeWithMark", "\xFE\xFF" + encoded(kText, "UTF-16BE"), "UTF-16BE"},
      {"Gb18030", encoded(kText, "GB18030"), "GB18030"},
      {"Big5", encoded(kText, "BIG5"), "BIG5"},
      {"ShortBig5", encoded(kShortTraditional, "BIG5"), "BIG5", kShortTraditional},
      {"ShortShiftJis", encoded(kShortJapanese, "SHIFT_JIS"), "SHIFT_JIS", kShortJapanese},
  };
}

class TextFileOpeningTest : public testing::WindowFixture {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    showActive();
    box_ = window_->findChild<QPlainTextEdit*>("编辑框1");
    opener_ = window_->findChild<TextFileOpener*>();
    ASSERT_NE(opener_, nullptr);
  }
  void TearDown() override {
    if (QMessageBox* box = refusal()) box->close();
    window_.reset();
  }

  // Drops `path` on the box as a file manager does: a file URL.
  void drop(const fs::path& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path.string()))});
    QWidget* viewport = box_->viewport();
    const QPointF at(20, 20);
    QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    EXPECT_TRUE(enter.isAccepted()) << "the box takes a dropped file";
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
    EXPECT_TRUE(dropped.isAccepted());
  }
  // Ctrl+O, the file chosen in the dialog.
  void openWithDialog(const fs::path& path) {
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    auto* dialog = window_->findChild<QFileDialog*>(QStringLiteral("打开文本文件"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    dialog->selectFile(QString::fromStdString(path.string()));
    static_cast<QDialog*>(dialog)->accept();  // as the dialog's Open button does
  }
  QFileDialog* openDialog() const { return window_->findChild<QFileDialog*>(QStringLiteral("打开文本文件")); }
  // Ctrl+O, up to the dialog shown with its name field.
  QLineEdit* showOpenDialog() {
    QTest::keyClick(window_.get(), Qt::Key_O, Qt::ControlModifier);
    QFileDialog* dialog = openDialog();
    EXPECT_NE(dialog, nullptr);
    if (!dialog) return nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->isVisible(); }, 5000));
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  }
  // A key as the keyboard delivers it: to an open popup, else to the focus.
  static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
  }
  static void type(std::string_view ascii) {
    for (const char c : ascii) QTest::keyClick(static_cast<QWidget*>(nullptr), c);
  }
  QString status() const { return window_->findChild<TwoPartStatusBar*>()->partText(0); }
  QMessageBox* refusal() const {
    auto* box = window_->findChild<QMessageBox*>(QStringLiteral("打开文件失败"));
    return box && box->isVisible() ? box : nullptr;
  }

  testing::TempDir dir_;
  QPlainTextEdit* box_ = nullptr;
  TextFileOpener* opener_ = nullptr;
};

TEST_F(TextFileOpeningTest, EveryEncodingGivesTheSameText) {
  bool byDialog = false;
  for (const EncodingCase& c : encodingCases()) {
    SCOPED_TRACE(c.name);
    box_->setPlainText(QStringLiteral("旧的文字"));
    const fs::path file = dir_ / (std::string(c.name) + ".txt");
    writeFile(file, c.bytes);
    // Every other file through the dialog, the rest dropped.
    byDialog = !byDialog;
    if (byDialog) {
      openWithDialog(file);
    } else {
      drop(file);
    }
    EXPECT_EQ(box_->toPlainText().toStdString(), c.text);
    EXPECT_EQ(status(), QStringLiteral("已打开 %1（%2）").arg(file.filename().c_str(), c.shownEncoding));
    EXPECT_EQ(refusal(), nullptr);
  }
}

TEST_F(TextFileOpeningTest, RefusedFilesLeaveTheTextAsItWas) {
  opener_->setSizeLimit(1000);
  const struct {
    const char* name;
    std::string bytes;  // none written when empty
    QString reason;
  } cases[] = {
      {"binary", std::string("PK\x03\x04\x14\x00\x00\x00", 8) + kText, QStringLiteral("不是文本文件")},
      {"tooLarge", std::string(1001, 'a'), QStringLiteral("文件太大")},
      {"undecodable", "\xC4\xE3\xBA\xC3\xFF\xA1\xA3", QStringLiteral("无法识别文件的文字编码")},
      {"missing", "", QStringLiteral("无法读取文件")},
  };
  writeFile(dir_ / "exactlyTheLimit.txt", std::string(1000, 'a'));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString old = QStringLiteral("旧的文字，不能丢。");
    box_->setPlainText(old);
    window_->setStatusText("之前的状态");
    const fs::path file = dir_ / (std::string(c.name) + ".txt");
    if (!c.bytes.empty()) writeFile(file, c.bytes);
    drop(file);
    QMessageBox* box = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = refusal()) != nullptr; }, 5000));
    EXPECT_TRUE(box->text().contains(c.reason)) << box->text().toStdString();
    EXPECT_TRUE(box->text().contains(QString::fromStdString(file.string()))) << "names the file";
    EXPECT_EQ(box->windowTitle(), QStringLiteral("提示信息"));
    box->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return refusal() == nullptr; }, 5000));
    EXPECT_EQ(box_->toPlainText(), old);
    EXPECT_EQ(status(), QStringLiteral("之前的状态"));
  }
  EXPECT_TRUE(opener_->open(dir_ / "exactlyTheLimit.txt")) << "a file of the limit's size opens";
}

TEST_F(TextFileOpeningTest, AWebAddressDroppedIsStillText) {
  QMimeData data;
  data.setUrls({QUrl(QStringLiteral("https://example.org/a.txt"))});
  data.setText(QStringLiteral("https://example.org/a.txt"));
  QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box_->viewport(), &enter);
  QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(box_->viewport(), &dropped);
  EXPECT_TRUE(box_->toPlainText().contains(QStringLiteral("https://example.org/a.txt")));
}

TEST_F(TextFileOpeningTest, OpeningIsOneStepThatUndoBringsBack) {
  const fs::path file = dir_ / "新的.txt";
  writeFile(file, kText);
  for (const bool byDialog : {false, true}) {
    SCOPED_TRACE(byDialog ? "dialog" : "drop");
    box_->clear();
    box_->setFocus();
    QTest::keyClicks(box_, "old text");
    ASSERT_EQ(box_->toPlainText(), QStringLiteral("old text"));
    if (byDialog) {
      openWithDialog(file);
    } else {
      drop(file);
    }
    ASSERT_EQ(box_->toPlainText().toStdString(), kText);
    box_->setFocus();
    QTest::keyClick(box_, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(box_->toPlainText().toStdString(), "old text") << "one undo gives the old text back whole";
    QTest::keyClick(box_, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(box_->toPlainText().toStdString(), kText) << "and redo the file's";
  }
}

TEST_F(TextFileOpeningTest, OpenDialogStartsAtTheLastFileWithItsNameSelected) {
  for (const char* folder : {"甲", "乙"}) fs::create_directories(dir_ / folder);
  const fs::path byDialog = dir_ / "甲" / "第一章.txt";
  const fs::path dropped = dir_ / "乙" / "第二章.txt";
  writeFile(byDialog, "第一章。");
  writeFile(dropped, "第二章。");
  // In both folders, so a dialog in the wrong one opens the wrong file.
  writeFile(dir_ / "甲" / "b.txt", "甲里的乙");
  writeFile(dir_ / "乙" / "b.txt", "乙");
  openWithDialog(byDialog);
  ASSERT_EQ(box_->toPlainText(), QStringLiteral("第一章。"));
  drop(dropped);  // the last file opened, though not through the dialog
  ASSERT_EQ(box_->toPlainText(), QStringLiteral("第二章。"));

  QLineEdit* name = showOpenDialog();
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(openDialog()->directory().absolutePath().toStdString(), dropped.parent_path().string());
  EXPECT_EQ(name->text().toStdString(), "第二章.txt");
  EXPECT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 5000));
  EXPECT_EQ(name->selectedText().toStdString(), "第二章.txt");
  type("b.txt");
  ASSERT_EQ(name->text().toStdString(), "b.txt") << "the typed name replaced the selected one";
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !openDialog()->isVisible(); }, 5000));
  EXPECT_EQ(box_->toPlainText().toStdString(), "乙");
}

TEST_F(TextFileOpeningTest, CompletionPopupGoesWithTheOpenDialog) {
  writeFile(dir_ / "chapter1.txt", "第一章。");
  writeFile(dir_ / "chapter2.txt", "第二章。");
  QSignalSpy plays(window_.get(), &MainWindow::playSaveClicked);
  QLineEdit* name = showOpenDialog();
  ASSERT_NE(name, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, 5000));
  name->clear();
  QTest::keyClicks(name, QString::fromStdString((dir_ / "chap").string()));
  ASSERT_NE(name->completer(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->completer()->popup()->isVisible(); }, 5000))
      << "the completion the user sees";
  // Typed on into the field, then Return, as the user does.
  type("ter2.txt");
  ASSERT_EQ(name->text().toStdString(), (dir_ / "chapter2.txt").string());
  press(Qt::Key_Return);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !openDialog()->isVisible(); }, 5000));
  EXPECT_EQ(box_->toPlainText().toStdString(), "第二章。");
  EXPECT_FALSE(name->completer()->popup()->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // The window manager gives the window back its activation.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  press(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(plays.count(), 1) << "Ctrl+Return reaches the window";
}

}  // namespace
}  // namespace vemora::app
