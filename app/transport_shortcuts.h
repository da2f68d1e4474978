#pragma once
// The keyboard of the transport buttons: Ctrl+Return and Ctrl+Enter (keypad)
// play/save or resume, Ctrl+P pauses, Escape stops, Ctrl+L finds the saved
// file; the media keys do the same where the desktop passes them to the
// window, and a single play/pause key plays while play/save is enabled and
// pauses otherwise. A key clicks its button, so it does exactly what the
// button does, and nothing while the button is disabled. Each button's
// tooltip names its key. Ctrl+Space stays free for input methods.
//
// Threads: GUI thread only.

class QAbstractButton;
class QWidget;

namespace vemora::app {

struct TransportButtons {
  QAbstractButton* playSave;       // "超级按钮1"
  QAbstractButton* pause;          // "超级按钮2"
  QAbstractButton* stop;           // "超级按钮3"
  QAbstractButton* findSavedFile;  // "超级按钮4"
};

// The shortcuts live on `window` and work while it is the active window.
// In a dialog (`inDialog`) Escape is left to cancel it, and Ctrl+L does
// nothing: the transport keys go on working while the dialog has the keyboard.
void InstallTransportShortcuts(QWidget* window, const TransportButtons& buttons, bool inDialog = false);

}  // namespace vemora::app
