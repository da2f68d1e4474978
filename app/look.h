#pragma once
// The program's look: a light, clean style over the whole application and a
// CJK interface font. Purely visual. GUI thread, before the window is made.

class QApplication;

namespace vemora::app {

void applyLook(QApplication& application);

}  // namespace vemora::app
