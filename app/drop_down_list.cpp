#include "app/drop_down_list.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QScreen>

#include <algorithm>

namespace vemora::app {
namespace {

// What a screen reader is told of a list: named by its own name or its
// label, like every other control, with the chosen item as its value. Qt's
// own interface names a list by its chosen item on Linux, so two lists read
// alike and neither says what it chooses.
class AccessibleDropDownList : public QAccessibleWidget {
 public:
  explicit AccessibleDropDownList(DropDownList* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return list()->currentText();
    return QAccessibleWidget::text(kind);
  }

  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = list()->view()->isVisible();
    state.collapsed = !state.expanded;
    return state;
  }

  // The one child is the list of items, opened or not.
  int childCount() const override { return 1; }
  QAccessibleInterface* child(int index) const override {
    return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && child->object() == list()->view() ? 0 : -1;
  }

  QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
  void doAction(const QString& action) override {
    if (action != showMenuAction() && action != pressAction()) return;
    if (list()->view()->isVisible()) {
      list()->hidePopup();
    } else {
      list()->showPopup();
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  DropDownList* list() const { return static_cast<DropDownList*>(widget()); }
};

QAccessibleInterface* accessibleDropDownList(const QString& className, QObject* object) {
  if (className != QLatin1String(DropDownList::staticMetaObject.className()) || !object->isWidgetType()) return nullptr;
  return new AccessibleDropDownList(static_cast<DropDownList*>(object));
}

}  // namespace

DropDownList::DropDownList(const QStringList& items, QWidget* parent) : QComboBox(parent) {
  static const bool accessibleByName = (QAccessible::installFactory(&accessibleDropDownList), true);
  (void)accessibleByName;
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
