#include "app/file_dialogs.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFileDialog>

namespace vemora::app {

void CloseCompletionWithDialog(QFileDialog* dialog) {
  QObject::connect(dialog, &QDialog::finished, dialog, [dialog] {
    for (QCompleter* completer : dialog->findChildren<QCompleter*>()) {
      if (QAbstractItemView* popup = completer->popup()) popup->hide();
    }
  });
}

}  // namespace vemora::app
