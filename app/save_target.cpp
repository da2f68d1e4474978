/*
 * Chooses the save dialog's folder and runs the dialog through WindowControls, and reveals a saved
 * file. The reveal first asks the desktop file manager over the session bus, then falls back to
 * opening the folder, and reports the result asynchronously. FindSavedFile checks that the file
 * exists before handing it to the reveal callback.
 */
#include "app/save_target.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QStringList>

#include <system_error>

namespace vemora::app {
namespace fs = std::filesystem;

namespace {

constexpr int kRevealTimeoutMs = 5000;

bool somethingAt(const fs::path& path) {
  std::error_code ec;
  // An empty path counts as nothing. A filesystem error gives false through ec instead of
  // throwing.
  return !path.empty() && fs::exists(path, ec);
}

QString qtPath(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

fs::path SaveDialogFolder(const platform::AppDirectories& directories) {
  // If the audio directory sits directly inside the run directory, the dialog opens in the run
  // directory. Otherwise it opens in the audio directory, which is created first; a creation
  // failure stays in ec and is not reported.
  if (directories.audio.parent_path() == directories.run) return directories.run;
  std::error_code ec;
  platform::makeDirectories(directories.audio, ec);
  return directories.audio;
}

fs::path ChooseSavePath(WindowControls& controls, const platform::AppDirectories& directories,
                        const fs::path& suggested) {
  return controls.runSaveDialog(SaveDialogFolder(directories), suggested);
}

bool OpenFolderWithDesktop(const QUrl& folder) { return QDesktopServices::openUrl(folder); }

void RevealSavedFile(const fs::path& path, FolderOpener openFolder, RevealDone done) {
  if (!somethingAt(path)) return;
  const fs::path absolute = fs::absolute(path);
  const QString uri = QUrl::fromLocalFile(qtPath(absolute)).toString(QUrl::FullyEncoded);
  const QUrl folder = QUrl::fromLocalFile(qtPath(absolute.parent_path()));

  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
      QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
  // ShowItems takes the list of URIs plus a startup id, sent as an empty string.
  call << QStringList{uri} << QString();
  // Asynchronous: the GUI thread keeps running, and a file manager in this
  // very process (or none at all) cannot hold it.
  auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kRevealTimeoutMs));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished,
                   [watcher, folder, openFolder = std::move(openFolder), done = std::move(done)] {
                     // Any D-Bus error, including no service or the 5000 ms timeout, falls back to
                     // openFolder. The file counts as shown if either step succeeds.
                     const bool shown = !watcher->isError() || (openFolder && openFolder(folder));
                     if (done) done(shown);
                     // The deletion is deferred because the watcher is still emitting finished.
                     watcher->deleteLater();
                   });
}

void FindSavedFile(const fs::path& savedPath, WindowControls& controls,
                   const std::function<void(const fs::path&)>& reveal) {
  if (!somethingAt(savedPath)) {
    controls.showMessage(kNoAudioFileCaption, kNoAudioFileText);
    return;
  }
  reveal(savedPath);
}

}  // namespace vemora::app
