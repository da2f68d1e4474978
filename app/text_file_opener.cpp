#include "app/text_file_opener.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>

#include "app/file_dialogs.h"
#include "speech/text_file.h"

namespace vemora::app {
namespace {

// The first local file among dropped URLs; empty when there is none (a web
// address is inserted as text, as before).
QString droppedFile(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return url.toLocalFile();
  }
  return {};
}

// A file name as the file system spells it (not always UTF-8).
std::filesystem::path localPath(const QString& file) { return QFile::encodeName(file).toStdString(); }

QString sizeText(std::uintmax_t bytes) {
  constexpr std::uintmax_t kMegabyte = 1024 * 1024;
  if (bytes >= kMegabyte && bytes % kMegabyte == 0) return QStringLiteral("%1 MB").arg(bytes / kMegabyte);
  return QStringLiteral("%1 字节").arg(bytes);
}

}  // namespace

TextFileOpener::TextFileOpener(QPlainTextEdit* box, QWidget* window, std::function<void(const QString&)> showStatus)
    : QObject(window),
      box_(box),
      viewport_(box->viewport()),
      window_(window),
      showStatus_(std::move(showStatus)),
      sizeLimit_(kTextFileLimit) {
  setObjectName(QStringLiteral("textFileOpener"));
  viewport_->installEventFilter(this);
  auto* shortcut = new QShortcut(QKeySequence::Open, window_);
  shortcut->setContext(Qt::WindowShortcut);
  connect(shortcut, &QShortcut::activated, this, &TextFileOpener::showOpenDialog);
}

bool TextFileOpener::eventFilter(QObject* watched, QEvent* event) {
  if (watched != viewport_) return false;
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      if (droppedFile(drag->mimeData()).isEmpty()) return false;
      drag->acceptProposedAction();
      return true;
    }
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      const QString file = droppedFile(drop->mimeData());
      if (file.isEmpty()) return false;
      drop->acceptProposedAction();
      open(localPath(file));
      return true;
    }
    default:
      return false;
  }
}

bool TextFileOpener::open(const std::filesystem::path& path) {
  const QString shown = QFile::decodeName(QByteArray::fromStdString(path.string()));
  const TextFile file = ReadTextFile(path, sizeLimit_);
  switch (file.problem) {
    case TextFile::Problem::none:
      break;
    case TextFile::Problem::cannotRead:
      refuse(QStringLiteral("无法读取文件：\n%1\n（%2）").arg(shown, QString::fromStdString(file.detail)));
      return false;
    case TextFile::Problem::tooLarge:
      refuse(QStringLiteral("文件太大，没有打开（上限 %1）：\n%2").arg(sizeText(sizeLimit_), shown));
      return false;
    case TextFile::Problem::binary:
      refuse(QStringLiteral("这不是文本文件，没有打开：\n%1").arg(shown));
      return false;
    case TextFile::Problem::undecodable:
      refuse(QStringLiteral("无法识别文件的文字编码，没有打开：\n%1\n（按 %2 读到第 %3 个字节时出错）")
                 .arg(shown, QString::fromStdString(file.encoding))
                 .arg(file.badOffset.value_or(0) + 1));
      return false;
  }
  // One edit, so that a single undo brings the old text back.
  QTextCursor cursor(box_->document());
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.insertText(QString::fromUtf8(file.utf8.data(), static_cast<qsizetype>(file.utf8.size())));
  cursor.endEditBlock();
  box_->moveCursor(QTextCursor::Start);
  lastFile_ = QFileInfo(shown);
  if (showStatus_) {
    showStatus_(QStringLiteral("已打开 %1（%2）")
                    .arg(QFile::decodeName(QByteArray::fromStdString(path.filename().string())),
                         QString::fromStdString(file.encoding)));
  }
  return true;
}

void TextFileOpener::refuse(const QString& text) {
  auto* box =
      new QMessageBox(QMessageBox::Warning, QString::fromUtf8(kOpenRefusedCaption), text, QMessageBox::Ok, window_);
  box->setObjectName(QStringLiteral("打开文件失败"));
  box->setAttribute(Qt::WA_DeleteOnClose);
  box->setWindowModality(Qt::WindowModal);
  box->show();
}

void TextFileOpener::showOpenDialog() {
  if (!dialog_) {
    dialog_ = new QFileDialog(window_, QStringLiteral("打开文本文件"));
    dialog_->setObjectName(QStringLiteral("打开文本文件"));
    dialog_->setAcceptMode(QFileDialog::AcceptOpen);
    dialog_->setFileMode(QFileDialog::ExistingFile);
    dialog_->setNameFilters({QStringLiteral("文本文件 (*.txt)"), QStringLiteral("所有文件 (*)")});
    // Qt's own dialog, like the save dialog: it never holds the event loop.
    dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog_->setWindowModality(Qt::WindowModal);
    connect(dialog_, &QFileDialog::fileSelected, this, [this](const QString& file) { open(localPath(file)); });
    CloseCompletionWithDialog(dialog_);
  }
  // Where the last file came from, its name ready to be typed over.
  if (!lastFile_.filePath().isEmpty()) {
    dialog_->setDirectory(lastFile_.absolutePath());
    dialog_->selectFile(lastFile_.fileName());
  }
  dialog_->open();
}

}  // namespace vemora::app
