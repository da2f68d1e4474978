#pragma once
// What Qt's own file dialogs need beyond their options. GUI thread only.

class QFileDialog;

namespace vemora::app {

// Closes the completion list of `dialog`'s name field whenever the dialog
// closes. The list is a window of its own: after Return closed the dialog it
// would stay on screen and keep the keyboard until the next click.
void CloseCompletionWithDialog(QFileDialog* dialog);

}  // namespace vemora::app
