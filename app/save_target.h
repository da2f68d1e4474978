#pragma once
// The save target and the find-saved-file button: the save dialog a run's
// end asks through the window, the message box when there is no saved file,
// and revealing the saved file in the desktop's file manager.
//
// Threads: ChooseSavePath from the synthesis worker (through WindowControls,
// which carries it to the GUI thread); everything else on the GUI thread.

#include <QUrl>

#include <filesystem>
#include <functional>

#include "platform/app_directories.h"
#include "run/window_controls.h"

namespace vemora::app {

inline constexpr const char* kNoAudioFileText = "没有音频文件！";
inline constexpr const char* kNoAudioFileCaption = "提示信息";
// The status text when neither a file manager nor the desktop shows the file.
inline constexpr const char* kCannotRevealText = "无法打开保存文件所在的文件夹";

// The folder the save dialog opens in the first time: the run directory, or
// the audio directory when the program may not write beside itself.
std::filesystem::path SaveDialogFolder(const platform::AppDirectories& directories);

// Runs the save dialog, showing `suggested` when there is one (after a failed
// save); the chosen full path, empty when the user cancels.
std::filesystem::path ChooseSavePath(WindowControls& controls, const platform::AppDirectories& directories,
                                     const std::filesystem::path& suggested = {});

// Opens a folder when no file manager takes the reveal request; false when
// it could not.
using FolderOpener = std::function<bool(const QUrl& folder)>;
// QDesktopServices::openUrl.
bool OpenFolderWithDesktop(const QUrl& folder);
// Told whether the file was shown, once the answer is in.
using RevealDone = std::function<void(bool shown)>;

// Shows the file at `path` selected in its folder: org.freedesktop.FileManager1
// ShowItems on the session bus with the file's URI, and when no file manager
// answers, `openFolder` on the file's folder. Returns at once; the answer is
// awaited in the event loop, and `done` learns whether either showed it.
// Nothing happens when nothing exists at `path`.
void RevealSavedFile(const std::filesystem::path& path, FolderOpener openFolder = OpenFolderWithDesktop,
                     RevealDone done = {});

// The click of "超级按钮4": reveals `savedPath`, or says there is no audio
// file when it is empty or nothing exists there.
void FindSavedFile(const std::filesystem::path& savedPath, WindowControls& controls,
                   const std::function<void(const std::filesystem::path&)>& reveal);

}  // namespace vemora::app
