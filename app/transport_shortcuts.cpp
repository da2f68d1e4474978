#include "app/transport_shortcuts.h"

#include <QAbstractButton>
#include <QKeySequence>
#include <QShortcut>
#include <QWidget>

#include <initializer_list>

namespace vemora::app {
namespace {

void clickIfEnabled(QAbstractButton* button) {
  if (button->isEnabled()) button->click();
}

template <typename Action>
void bind(QWidget* window, std::initializer_list<QKeySequence> keys, Action action) {
  for (const QKeySequence& key : keys) {
    auto* shortcut = new QShortcut(key, window);
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, action);
  }
}

void bindButton(QWidget* window, QAbstractButton* button, std::initializer_list<QKeySequence> keys) {
  bind(window, keys, [button] { clickIfEnabled(button); });
  // The first key, as the desktop writes it, after the caption.
  button->setToolTip(QStringLiteral("%1（%2）").arg(button->text(), keys.begin()->toString(QKeySequence::NativeText)));
}

}  // namespace

void InstallTransportShortcuts(QWidget* window, const TransportButtons& buttons, bool inDialog) {
  if (inDialog) {
    bind(window, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                  QKeySequence(Qt::Key_MediaPlay)},
         [buttons] { clickIfEnabled(buttons.playSave); });
    bind(window, {QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_MediaPause)},
         [buttons] { clickIfEnabled(buttons.pause); });
    bind(window, {QKeySequence(Qt::Key_MediaStop)}, [buttons] { clickIfEnabled(buttons.stop); });
  } else {
    bindButton(window, buttons.playSave,
               {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter),
                QKeySequence(Qt::Key_MediaPlay)});
    bindButton(window, buttons.pause, {QKeySequence(Qt::CTRL | Qt::Key_P), QKeySequence(Qt::Key_MediaPause)});
    bindButton(window, buttons.stop, {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::Key_MediaStop)});
    bindButton(window, buttons.findSavedFile, {QKeySequence(Qt::CTRL | Qt::Key_L)});
  }
  // One key for both: play while play/save can be clicked (idle, paused),
  // else pause.
  bind(window, {QKeySequence(Qt::Key_MediaTogglePlayPause)},
       [buttons] { clickIfEnabled(buttons.playSave->isEnabled() ? buttons.playSave : buttons.pause); });
}

}  // namespace vemora::app
