// Revealing the saved file: FileManager1.ShowItems on a private session bus,
// answered by a stand-in file manager in this process; and the folder opened
// instead when no file manager is there.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QObject>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "app/save_target.h"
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
  RevealSavedFile(file_, [&](const QUrl& folder) { openedFolder = folder; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return manager.calls > 0; }, 10000));
  EXPECT_EQ(manager.calls, 1);
  ASSERT_EQ(manager.shown.size(), 1);
  // Percent-encoded UTF-8, as a URI must be.
  EXPECT_EQ(manager.shown.first().toStdString(),
            QUrl::fromLocalFile(QString::fromStdString(file_.string())).toString(QUrl::FullyEncoded).toStdString());
  EXPECT_NE(manager.shown.first().toStdString().find("%E9%9F%B3%E9%A2%91"), std::string::npos);  // 音频
  QTest::qWait(100);
  EXPECT_FALSE(openedFolder) << "no fallback once a file manager answered";

  bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
  bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
}

TEST_F(RevealTest, WithoutAFileManagerTheFolderIsOpened) {
  std::optional<QUrl> openedFolder;
  RevealSavedFile(file_, [&](const QUrl& folder) { openedFolder = folder; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return openedFolder.has_value(); }, 10000));
  EXPECT_EQ(openedFolder->toLocalFile().toStdString(), file_.parent_path().string());
}

TEST_F(RevealTest, NothingHappensForAFileThatIsNotThere) {
  bool opened = false;
  fs::remove(file_);
  RevealSavedFile(file_, [&](const QUrl&) { opened = true; });
  QTest::qWait(200);
  EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace vemora::app

#include "reveal_test.moc"
