#pragma once
// Opening a text file into the text box: dropped on it, or chosen in the
// open dialog (Ctrl+O on the window). The file replaces the text, and Ctrl+Z
// brings the old text back; its encoding is detected by the shared decoder.
// A file that is refused (too large, binary, not decodable, unreadable) is
// named in a message box and the text stays as it was.
//
// Threads: GUI thread only.

#include <QFileInfo>
#include <QObject>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>

class QFileDialog;
class QPlainTextEdit;
class QWidget;

namespace vemora::app {

// The caption of the box that says why a file was not opened.
inline constexpr const char* kOpenRefusedCaption = "提示信息";

class TextFileOpener : public QObject {
  Q_OBJECT

 public:
  // Opens into `box`; Ctrl+O works on `window`, which owns the opener and
  // its dialogs. `showStatus` shows which file was loaded and how it was read.
  TextFileOpener(QPlainTextEdit* box, QWidget* window, std::function<void(const QString&)> showStatus);

  // Larger files are refused (50 MB unless set).
  void setSizeLimit(std::uintmax_t bytes) { sizeLimit_ = bytes; }

  // Replaces the box's text with the file's, as one step that undo takes
  // back; false, with the message box shown and the text untouched, when the
  // file is refused.
  bool open(const std::filesystem::path& path);
  // The open dialog "打开文本文件" (Ctrl+O), in the folder of the last file
  // opened with its name selected; a chosen file is opened.
  void showOpenDialog();

 protected:
  // Drops of local files on the box open the first of them.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refuse(const QString& text);

  QPlainTextEdit* box_;
  // The box's viewport, kept apart: it still gets events while the box is
  // being destroyed, when calling the box is no longer allowed.
  QObject* viewport_;
  QWidget* window_;
  std::function<void(const QString&)> showStatus_;
  std::uintmax_t sizeLimit_;
  QFileDialog* dialog_ = nullptr;
  QFileInfo lastFile_;  // the last file opened, by either way
};

}  // namespace vemora::app
