#pragma once
// The message boxes on screen, for tests that read or answer them.

#include <QApplication>
#include <QMessageBox>
#include <QWidget>

namespace vemora::testing {

// The first visible message box among the top-level widgets, or null when
// none shows.
inline QMessageBox* visibleMessageBox() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  }
  return nullptr;
}

// Calls `act` with each visible message box among the top-level widgets, in
// their order; a box is looked at only after `act` is done with the one
// before, so answering one box is seen by the next check.
template <typename Act>
void forEachVisibleMessageBox(Act&& act) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) act(box);
  }
}

}  // namespace vemora::testing
