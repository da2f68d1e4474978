// Revealing the saved file: FileManager1.ShowItems on a private session bus,
// answered by a stand-in file manager in this process; the folder opened
// instead when no file manager is there; and the window's word when neither
// shows it.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>

#include "app/image_button.h"
#include "app/main_window.h"
#include "app/run_wiring.h"
#include "app/save_target.h"
#include "app/status_bar.h"
#include "support/temp_dir.h"
#include "test_environment.h"

namespace vemora::app {

// The part of org.freedesktop.FileManager1 the program calls.
class FakeFileManager : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

 public:
  QStringList shown;
  int calls = 0;

 public slots:
  void ShowItems(const QStringList& uris, const QString& startupId) {
    Q_UNUSED(startupId);
    shown = uris;
    ++calls;
  }
};

namespace {
namespace fs = std::filesystem;

class RevealTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << "RIFF";
  }
  // A connection of its own, as a file manager process would have.
  QDBusConnection fileManagerBus() {
    return QDBusConnection::connectToBus(QString::fromStdString(testing::RunEnvironment::busAddress()),
                                         QStringLiteral("fake-file-manager"));
  }

  testing::TempDir dir_;
  const fs::path file_ = dir_ / "音频" / "2017年11月22日9时48分13秒.wav";
};

TEST_F(RevealTest, AFileManagerIsAskedToShowTheFileByItsUri) {
  QDBusConnection bus = fileManagerBus();
  ASSERT_TRUE(bus.isConnected());
  FakeFileManager manager;
  ASSERT_TRUE(
      bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
  ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

  std::optional<QUrl> openedFolder;
  std::optional<bool> shown;
  RevealSavedFile(
      file_,
      [&](const QUrl& folder) {
        openedFolder = folder;
        return true;
      },
      [&](bool wasShown) { shown = wasShown; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 10000));
  EXPECT_TRUE(*shown);
  EXPECT_EQ(manager.calls, 1);
  ASSERT_EQ(manager.shown.size(), 1);
  // Percent-encoded UTF-8, as a URI must be.
  EXPECT_EQ(manager.shown.first().toStdString(),
            QUrl::fromLocalFile(QString::fromStdString(file_.string())).toString(QUrl::FullyEncoded).toStdString());
  EXPECT_NE(manager.shown.first().toStdString().find("%E9%9F%B3%E9%A2%91"), std::string::npos);  // 音频
  EXPECT_FALSE(openedFolder) << "no fallback once a file manager answered";

  bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

TEST_F(RevealTest, WithoutAFileManagerTheFolderIsOpenedOrTheFailureTold) {
  for (const bool folderOpens : {true, false}) {
    SCOPED_TRACE(folderOpens ? "the folder opens" : "nothing opens it");
    std::optional<QUrl> openedFolder;
    std::optional<bool> shown;
    RevealSavedFile(
        file_,
        [&](const QUrl& folder) {
          openedFolder = folder;
          return folderOpens;
        },
        [&](bool wasShown) { shown = wasShown; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 10000));
    ASSERT_TRUE(openedFolder.has_value());
    EXPECT_EQ(openedFolder->toLocalFile().toStdString(), file_.parent_path().string());
    EXPECT_EQ(*shown, folderOpens);
  }
}

// The button in the window, as the program wires it: with no file manager
// and nothing that opens a folder (the offscreen platform opens no URL), the
// status bar says the file could not be shown.
TEST_F(RevealTest, TheWindowSaysWhenTheFileCannotBeShown) {
  if (OpenFolderWithDesktop(QUrl::fromLocalFile(QString::fromStdString(dir_.path().string())))) {
    GTEST_SKIP() << "this platform opens folders; the failure cannot be brought about here";
  }
  MainWindow window;
  window.show();
  std::unique_ptr<RunController> controller =
      MakeRunController(window, testing::RunEnvironment::engine(), testing::RunEnvironment::sentencePlayer());
  controller->state().savedPath.set(file_);
  window.setStatusText("已经全部缓存到本地了");
  auto* status = window.findChild<TwoPartStatusBar*>();
  ASSERT_NE(status, nullptr);
  window.imageButton(4)->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return status->partText(0) != QStringLiteral("已经全部缓存到本地了"); }, 10000));
  EXPECT_EQ(status->partText(0).toStdString(), kCannotRevealText);
  controller->shutdown();
}

TEST_F(RevealTest, NothingHappensForAFileThatIsNotThere) {
  bool opened = false;
  bool told = false;
  fs::remove(file_);
  RevealSavedFile(
      file_,
      [&](const QUrl&) {
        opened = true;
        return true;
      },
      [&](bool) { told = true; });
  QTest::qWait(200);
  EXPECT_FALSE(opened);
  EXPECT_FALSE(told);
}

}  // namespace
}  // namespace vemora::app

#include "reveal_test.moc"
