#include "app/drop_down_list.h"

#include <QAbstractItemView>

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
}

}  // namespace vemora::app
