#pragma once
// The program's answer to a library module or function that cannot be bound:
// the message goes to standard error and into a message box on the GUI
// thread; the binding then ends the process with a non-zero status.

namespace vemora::app {

// Installs the handler. GUI thread, once the QApplication exists.
void installFatalMessageBox();

}  // namespace vemora::app
