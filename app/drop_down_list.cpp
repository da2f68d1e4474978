#include "app/drop_down_list.h"

#include <QAbstractItemView>
#include <QScreen>

#include <algorithm>

namespace vemora::app {

DropDownList::DropDownList(const QStringList& items, QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  setInsertPolicy(QComboBox::NoInsert);
  addItems(items);
  setCurrentIndex(0);
}

void DropDownList::showPopup() {
  QComboBox::showPopup();
  // The list drops below the box and scrolls, whatever the item count.
  QWidget* popup = view()->window();
  if (!popup || popup == window()) return;
  QRect area = popup->geometry();
  const int listHeight = kOpenedHeight - height();
  const QPoint boxBottom = mapToGlobal(QPoint(0, height()));
  if (area.top() >= boxBottom.y() - 1) {
    area.setTop(boxBottom.y());
  } else {
    // Placed above the box for lack of room below: keep its bottom edge.
    area.setTop(area.bottom() - listHeight + 1);
  }
  area.setHeight(listHeight);
  popup->setGeometry(area);

  // The list, unlike the box, is as wide as its longest entry: entries that
  // differ only at their end must not be cut to the same start.
  int widest = 0;
  for (int row = 0; row < count(); ++row) {
    widest = std::max(widest, view()->sizeHintForIndex(model()->index(row, modelColumn(), rootModelIndex())).width());
  }
  // Frame, margins and the scroll bar: what the list's window has beside
  // the visible part of its list.
  const int besideList = popup->width() - view()->viewport()->width();
  if (widest + besideList > area.width()) {
    area.setWidth(widest + besideList);
    // Kept on the screen: pushed left rather than running off its edge.
    if (const QScreen* shownOn = screen()) {
      const QRect available = shownOn->availableGeometry();
      if (area.right() > available.right()) area.moveRight(available.right());
      if (area.left() < available.left()) area.moveLeft(available.left());
    }
    popup->setGeometry(area);
  }
}

}  // namespace vemora::app
