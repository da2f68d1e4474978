#pragma once
// The program's answer to a library module or function that cannot be bound:
// the message goes to standard error and into a message box on the GUI
// thread; then the process ends with status 1.
//
// A worker's report is shown by the GUI thread while the worker waits. It can
// never hang: once the GUI thread stops serving workers (it has left its
// event loop, or is about to wait for workers), a report still waiting is
// shown there and then, and a later one ends the process with the message on
// standard error only. A report made on the GUI thread is shown at once, also
// while a worker's report waits.

namespace vemora::app {

// Installs the handler. GUI thread, once the QApplication exists.
void installFatalMessageBox();

// The GUI thread will no longer run posted calls. A worker's report that
// waits for the box is shown now (and the process ends); a later one ends
// the process without a box. Call it on the GUI thread before it waits for
// any worker (the close request, the exit routine) and once the event loop
// has ended. Calling it again changes nothing.
void stopServingFatalReports();

}  // namespace vemora::app
