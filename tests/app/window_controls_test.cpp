// The control operations as the workers use them: carried out on the GUI
// thread, answered to the worker, released at shutdown; the save dialog and
// the message box from a worker.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "app/gui_dispatcher.h"
#include "app/image_button.h"
#include "app/main_window.h"
#include "app/status_bar.h"
#include "support/shown_window.h"
#include "support/temp_dir.h"

namespace vemora::app {
namespace {

using namespace std::chrono_literals;

// Runs `work` on a worker thread while the GUI thread serves events, and
// gives its result.
template <typename F>
auto onWorker(F work) {
  auto future = std::async(std::launch::async, std::move(work));
  EXPECT_TRUE(QTest::qWaitFor([&] { return future.wait_for(0s) == std::future_status::ready; }, 5000));
  return future.get();
}

TEST(GuiDispatcher, WorkerCallRunsOnTheGuiThreadAndReturnsItsValue) {
  QObject context;
  GuiDispatcher dispatcher(&context);
  QThread* const gui = QThread::currentThread();

  QThread* ranOn = nullptr;
  const int answer = onWorker([&] {
    EXPECT_FALSE(dispatcher.onGuiThread());
    return dispatcher.call<int>(
        [&] {
          ranOn = QThread::currentThread();
          return 42;
        },
        -1);
  });
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(ranOn, gui);

  // On the GUI thread the call runs directly, without the event loop.
  EXPECT_EQ(dispatcher.call<int>([] { return 7; }, -1), 7);
}

TEST(GuiDispatcher, ShutdownReleasesAWaitingWorkerAndDropsItsCall) {
  QObject context;
  GuiDispatcher dispatcher(&context);
  std::atomic<bool> ran{false};
  std::promise<void> posted;
  auto result = std::async(std::launch::async, [&] {
    posted.set_value();
    return dispatcher.call<int>(
        [&] {
          ran = true;
          return 42;
        },
        -1);
  });
  // The GUI thread serves nothing here, as while it is held by a prompt.
  posted.get_future().wait();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(result.wait_for(0s), std::future_status::timeout) << "the worker waits for the GUI thread";
  dispatcher.beginShutdown();
  ASSERT_EQ(result.wait_for(2s), std::future_status::ready);
  EXPECT_EQ(result.get(), -1);
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran) << "a call not yet started is dropped";
}

using WindowControlsTest = testing::ShownWindowFixture;

TEST_F(WindowControlsTest, WorkerReadsAndChangesTheControls) {
  control<QComboBox>("组合框1")->setCurrentIndex(16);
  control<QComboBox>("组合框2")->setCurrentIndex(5);
  window_->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("你好。世界。"));

  struct Read {
    std::string text, encoding;
    int voice;
  };
  const Read read = onWorker([&] {
    return Read{window_->inputText(), window_->textEncoding(), window_->voiceIndex()};
  });
  EXPECT_EQ(read.text, "你好。世界。");
  EXPECT_EQ(read.encoding, "UTF8");
  EXPECT_EQ(read.voice, 16);

  onWorker([&] {
    window_->setStatusText("已经全部缓存到本地了");
    window_->setControlEnabled(WindowControls::Control::findSavedFile, false);
    return true;
  });
  EXPECT_EQ(control<TwoPartStatusBar>("状态条1")->partText(0), QStringLiteral("已经全部缓存到本地了"));
  EXPECT_FALSE(window_->imageButton(4)->isEnabled());
}

TEST_F(WindowControlsTest, AfterShutdownBeginsWorkersGetTheDefaultsAtOnce) {
  control<QComboBox>("组合框1")->setCurrentIndex(3);
  control<QCheckBox>("选择框3")->setChecked(false);
  control<QLineEdit>("编辑框_语速")->setText(QStringLiteral("80"));
  window_->findChild<QPlainTextEdit*>()->setPlainText(QStringLiteral("文本"));

  window_->close();  // a close request begins shutdown
  // The GUI thread serves no events while the worker runs.
  auto worker = std::async(std::launch::async, [&] {
    window_->setStatusText("正在工作中请稍后......");
    window_->setControlEnabled(WindowControls::Control::playSave, false);
    return std::make_tuple(window_->voiceIndex(), window_->optionChecked(WindowControls::Option::doNotSave),
                           window_->speedText(), window_->inputText(), window_->textEncoding(), window_->volume(),
                           window_->runSaveDialog("/tmp"));
  });
  ASSERT_EQ(worker.wait_for(2s), std::future_status::ready);
  const auto [voice, doNotSave, speed, text, encoding, volume, saved] = worker.get();
  EXPECT_EQ(voice, 0);
  EXPECT_TRUE(doNotSave);
  EXPECT_EQ(speed, "50");
  EXPECT_EQ(text, "");
  EXPECT_EQ(encoding, "GB2312");
  EXPECT_EQ(volume, 50);
  EXPECT_TRUE(saved.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(control<TwoPartStatusBar>("状态条1")->partText(0), QString()) << "changes are dropped";
  EXPECT_TRUE(window_->imageButton(1)->isEnabled());
  // The GUI thread itself still reads the real values.
  EXPECT_EQ(window_->voiceIndex(), 3);
}

const QStringList kSaveFilters = {QStringLiteral("音频（.wav）(*.wav)"), QStringLiteral("音频（.flac）(*.flac)"),
                                  QStringLiteral("音频（.ogg）(*.ogg)"), QStringLiteral("音频（.mp3）(*.mp3)")};

TEST_F(WindowControlsTest, SaveDialogLeavesTheWindowUsableAndRemembersTheChoice) {
  testing::TempDir folder;
  QSignalSpy pauses(window_.get(), &MainWindow::pauseClicked);

  auto pick = [&](const std::function<void(QFileDialog*)>& answer) {
    auto result = std::async(std::launch::async, [&] { return window_->runSaveDialog(folder.path()); });
    QFileDialog* dialog = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      dialog = window_->findChild<QFileDialog*>(QStringLiteral("通用对话框1"));
      return dialog && dialog->isVisible();
    }));
    if (dialog) answer(dialog);
    const bool answered = QTest::qWaitFor([&] { return result.wait_for(0s) == std::future_status::ready; });
    EXPECT_TRUE(answered);
    if (!answered) window_->beginShutdown();  // release the worker rather than hang
    return result.get();
  };

  const auto first = pick([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    // WAV first and chosen, the compressed formats after it in its style.
    EXPECT_EQ(dialog->nameFilters(), kSaveFilters);
    // Each entry shows as described, without the pattern repeated after it.
    auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    EXPECT_EQ(types->count(), 4);
    EXPECT_EQ(types->currentText().toStdString(), "音频（.wav）");
    EXPECT_EQ(types->itemText(3).toStdString(), "音频（.mp3）");
    EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(folder.path().string()));
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // Pause stays usable while the dialog is open.
    QTest::mouseClick(window_->imageButton(2), Qt::LeftButton);
    EXPECT_EQ(pauses.count(), 1);
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->clear();
    // Chinese typed as an input method delivers it: one key event with the text.
    QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QStringLiteral("第一次"), Qt::NoModifier);
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
  });
  EXPECT_EQ(first, folder.path() / "第一次.wav") << "the default suffix is added";

  const auto cancelled = pick([&](QFileDialog* dialog) {
    EXPECT_EQ(dialog->selectedFiles().value(0), QString::fromStdString((folder.path() / "第一次.wav").string()))
        << "the last choice is shown again";
    dialog->reject();
  });
  EXPECT_TRUE(cancelled.empty());

  // A name in a folder that does not exist is refused: the dialog stays open.
  const auto refusedThenCancelled = pick([&](QFileDialog* dialog) {
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromStdString((folder.path() / "无此文件夹" / "名字.wav").string()));
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    EXPECT_TRUE(dialog->isVisible()) << "a missing folder was accepted";
    auto* why = dialog->findChild<QMessageBox*>();
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->text().startsWith(QStringLiteral("文件夹不存在："))) << why->text().toStdString();
    why->close();
    dialog->reject();
  });
  EXPECT_TRUE(refusedThenCancelled.empty());
}

// The format follows the chosen filter and the name's extension; the
// subtitle choice in the dialog is the window's setting afterwards.
TEST_F(WindowControlsTest, SaveDialogFormatFollowsTheFilterAndTheExtension) {
  testing::TempDir folder;
  struct Case {
    int filter;  // index in the dialog's list
    const char* typed;
    const char* chosen;
    SubtitleFormat subtitles;
  };
  const Case cases[] = {
      {1, "无扩展名", "无扩展名.flac", SubtitleFormat::srt},
      {0, "b.mp3", "b.mp3", SubtitleFormat::none},
      {3, "c.OGG", "c.OGG", SubtitleFormat::lrc},
      {2, "d.txt", "d.txt.ogg", SubtitleFormat::none},
      {0, "e", "e.wav", SubtitleFormat::srt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    auto result = std::async(std::launch::async, [&] { return window_->runSaveDialog(folder.path()); });
    QFileDialog* dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      dialog = window_->findChild<QFileDialog*>(QStringLiteral("通用对话框1"));
      return dialog && dialog->isVisible();
    }));
    dialog->selectNameFilter(kSaveFilters[c.filter]);
    auto* subtitles = dialog->findChild<QComboBox*>(QStringLiteral("字幕"));
    ASSERT_NE(subtitles, nullptr);
    subtitles->setCurrentIndex(static_cast<int>(c.subtitles));
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(QString::fromUtf8(c.typed));
    static_cast<QDialog*>(dialog)->accept();  // as the Save button does
    const bool answered = QTest::qWaitFor([&] { return result.wait_for(0s) == std::future_status::ready; });
    if (!answered) window_->beginShutdown();
    ASSERT_TRUE(answered);
    EXPECT_EQ(result.get(), folder.path() / c.chosen);
    EXPECT_EQ(window_->subtitles(), c.subtitles) << "the dialog's choice is the setting";
  }
}

TEST_F(WindowControlsTest, CompletionListGoesWithTheSaveDialog) {
  testing::TempDir folder;
  // Two names the typed one completes to, neither of them the typed one.
  for (const char* name : {"chapter1a.wav", "chapter1b.wav"}) std::ofstream(folder.path() / name) << "RIFF";
  QSignalSpy plays(window_.get(), &MainWindow::playSaveClicked);
  auto result = std::async(std::launch::async, [&] { return window_->runSaveDialog(folder.path()); });
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    dialog = window_->findChild<QFileDialog*>(QStringLiteral("通用对话框1"));
    return dialog && dialog->isVisible();
  }));
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  name->clear();
  QTest::keyClicks(name, QString::fromStdString((folder.path() / "chap").string()));
  ASSERT_NE(name->completer(), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return name->completer()->popup()->isVisible(); }, 5000));
  // Typed on and confirmed with Return, where the keyboard sends it: the list.
  for (const char c : std::string("ter1")) QTest::keyClick(static_cast<QWidget*>(nullptr), c);
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return);
  const bool answered = QTest::qWaitFor([&] { return result.wait_for(0s) == std::future_status::ready; });
  if (!answered) window_->beginShutdown();  // release the worker rather than hang
  ASSERT_TRUE(answered);
  EXPECT_EQ(result.get(), folder.path() / "chapter1.wav");
  EXPECT_FALSE(name->completer()->popup()->isVisible());
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  // The window manager gives the window back its activation.
  window_->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(plays.count(), 1) << "Ctrl+Return reaches the window";
}

// The dialog opens in the middle of listening: while it has the keyboard the
// transport keys still pause, resume and stop, and Escape cancels it alone.
TEST_F(WindowControlsTest, TransportKeysWorkWhileTheSaveDialogHasTheKeyboard) {
  testing::TempDir folder;
  QSignalSpy plays(window_.get(), &MainWindow::playSaveClicked);
  QSignalSpy pauses(window_.get(), &MainWindow::pauseClicked);
  QSignalSpy stops(window_.get(), &MainWindow::stopClicked);
  auto result = std::async(std::launch::async, [&] { return window_->runSaveDialog(folder.path()); });
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    dialog = window_->findChild<QFileDialog*>(QStringLiteral("通用对话框1"));
    return dialog && dialog->isVisible();
  }));
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  name->setFocus();
  struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QSignalSpy* clicked;
  };
  const Key keys[] = {{Qt::Key_P, Qt::ControlModifier, &pauses},
                      {Qt::Key_Return, Qt::ControlModifier, &plays},
                      {Qt::Key_MediaPause, Qt::NoModifier, &pauses},
                      {Qt::Key_MediaStop, Qt::NoModifier, &stops}};
  int expected[3] = {0, 0, 0};
  for (const Key& key : keys) {
    SCOPED_TRACE(QKeySequence(key.key | key.modifiers).toString().toStdString());
    // Sent as the keyboard sends them, media keys too (they have no text).
    QTest::sendKeyEvent(QTest::Click, QApplication::focusWidget(), key.key, QString(), key.modifiers);
    ++expected[key.clicked == &plays ? 0 : key.clicked == &pauses ? 1 : 2];
    EXPECT_EQ(plays.count(), expected[0]);
    EXPECT_EQ(pauses.count(), expected[1]);
    EXPECT_EQ(stops.count(), expected[2]);
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open";
  }
  QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Escape);
  const bool answered = QTest::qWaitFor([&] { return result.wait_for(0s) == std::future_status::ready; });
  if (!answered) window_->beginShutdown();
  ASSERT_TRUE(answered) << "Escape cancels the dialog";
  EXPECT_TRUE(result.get().empty());
  EXPECT_EQ(stops.count(), expected[2]) << "Escape in the dialog does not stop";
}

// After a failed save the dialog asks again: in the folder the run suggests,
// with the name that failed.
TEST_F(WindowControlsTest, SaveDialogShowsTheSuggestedFolderAndName) {
  testing::TempDir first;
  testing::TempDir other;
  auto result = std::async(std::launch::async,
                           [&] { return window_->runSaveDialog(first.path(), other.path() / "没有保存上.wav"); });
  QFileDialog* dialog = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    dialog = window_->findChild<QFileDialog*>(QStringLiteral("通用对话框1"));
    return dialog && dialog->isVisible();
  }));
  EXPECT_EQ(dialog->directory().absolutePath(), QString::fromStdString(other.path().string()));
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text().toStdString(), "没有保存上.wav");
  static_cast<QDialog*>(dialog)->accept();
  const bool answered = QTest::qWaitFor([&] { return result.wait_for(0s) == std::future_status::ready; });
  if (!answered) window_->beginShutdown();
  ASSERT_TRUE(answered);
  EXPECT_EQ(result.get(), other.path() / "没有保存上.wav");
}

TEST_F(WindowControlsTest, MessageBoxFromAWorkerIsApplicationModalWithOkOnly) {
  auto shown = std::async(std::launch::async, [&] {
    window_->showMessage("提示信息", "没有音频文件！");
    return true;
  });
  QMessageBox* box = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    box = window_->findChild<QMessageBox*>();
    return box && box->isVisible();
  }));
  EXPECT_EQ(box->windowTitle(), QStringLiteral("提示信息"));
  EXPECT_EQ(box->text(), QStringLiteral("没有音频文件！"));
  EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(box->parentWidget(), window_.get());
  EXPECT_EQ(shown.wait_for(0s), std::future_status::timeout) << "the worker waits until the box is closed";
  QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.wait_for(0s) == std::future_status::ready; }));
}

}  // namespace
}  // namespace vemora::app
