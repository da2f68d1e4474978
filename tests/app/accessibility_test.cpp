// What a screen reader is told of the main window: a window named by its
// caption, every control named by its caption or by the label beside it, the
// spin arrows by what they do, and a list's choice as its value.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QSlider>
#include <QToolTip>
#include <QAccessible>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <utility>
#include <vector>

#include "app/cue_captions.h"
#include "app/drop_down_list.h"
#include "app/image_button.h"
#include "app/main_window.h"
#include "app/spin_buttons.h"

namespace vemora::app {
namespace {

QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

TEST(MainWindowAccessibility, TheWindowIsAFrameNamedByItsCaption) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->role(), QAccessible::Window) << "role " << frame->role();
  EXPECT_EQ(frame->text(QAccessible::Name), QStringLiteral("文本转语音"));
}

TEST(MainWindowAccessibility, EveryControlIsNamedByItsCaptionOrLabel) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(frame, nullptr);

  auto named = [&window](const char* formName) { return window.findChild<QWidget*>(QString::fromUtf8(formName)); };
  auto arrow = [&window](const char* box, bool up) -> QWidget* {
    auto* spin = window.findChild<SpinButtons*>(QString::fromUtf8(box) + QStringLiteral("_spin"));
    if (!spin) return nullptr;
    return up ? spin->upButton() : spin->downButton();
  };
  struct Case {
    QString what;
    QWidget* control;
    QString name;
    QAccessible::Role role;
    QString labelledBy = QString();  // the label a screen reader finds beside it, if any
  };
  std::vector<Case> cases = {
      {"选择框1", named("选择框1"), "自动生成保存名", QAccessible::CheckBox},
      {"选择框2", named("选择框2"), "不使用语音提示", QAccessible::CheckBox},
      {"选择框3", named("选择框3"), "不保存音频文件", QAccessible::CheckBox},
      {"分组框1", named("分组框1"), "语音设置", QAccessible::Grouping},
      // Lists by their labels' words, not by the item chosen in them.
      {"组合框1", named("组合框1"), "发音人列表", QAccessible::ComboBox, "发音人列表："},
      {"组合框2", named("组合框2"), "编码格式", QAccessible::ComboBox, "编码格式："},
      {"编辑框_语速", named("编辑框_语速"), "语速：", QAccessible::EditableText, "语速："},
      {"编辑框_语调", named("编辑框_语调"), "语调：", QAccessible::EditableText, "语调："},
      {"滑块条1", named("滑块条1"), "音量：", QAccessible::Slider, "音量："},
      {"up arrow of 编辑框_语速", arrow("编辑框_语速", true), "增加语速", QAccessible::Button},
      {"down arrow of 编辑框_语速", arrow("编辑框_语速", false), "减少语速", QAccessible::Button},
      {"up arrow of 编辑框_语调", arrow("编辑框_语调", true), "增加语调", QAccessible::Button},
      {"down arrow of 编辑框_语调", arrow("编辑框_语调", false), "减少语调", QAccessible::Button},
  };
  // The flat buttons are the options' captions, not controls of their own.
  for (const ButtonCaption& button : std::span(kImageButtons).first(4)) {
    cases.push_back({fromUtf8(button.name), named(button.name.data()), fromUtf8(button.caption), QAccessible::Button});
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what.toStdString());
    ASSERT_NE(c.control, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(c.control);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), c.role) << "role " << node->role();
    EXPECT_EQ(node->text(QAccessible::Name).toStdString(), c.name.toStdString());
    if (!c.labelledBy.isEmpty()) {
      QStringList labels;
      for (const auto& [label, relation] : node->relations(QAccessible::Label)) {
        labels << label->text(QAccessible::Name);
      }
      // The group box labels everything in it as well; the own label comes first.
      EXPECT_EQ(labels.value(0).toStdString(), c.labelledBy.toStdString()) << labels.join(u'|').toStdString();
    }
    // Reached from the window through the tree, as a screen reader walks it.
    QAccessibleInterface* ancestor = node->parent();
    while (ancestor != nullptr && ancestor != frame) ancestor = ancestor->parent();
    EXPECT_EQ(ancestor, frame) << "not inside the window in the accessibility tree";
  }
}

TEST(MainWindowAccessibility, AListTellsItsChoiceAsItsValueAndOpensOnRequest) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  auto* voices = window.findChild<DropDownList*>(QStringLiteral("组合框1"));
  ASSERT_NE(voices, nullptr);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(voices);
  ASSERT_NE(node, nullptr);

  voices->setCurrentIndex(3);
  EXPECT_EQ(node->text(QAccessible::Name).toStdString(), "发音人列表") << "the name stays with another choice";
  EXPECT_EQ(node->text(QAccessible::Value).toStdString(), "普通话_晓婧_青年女声");

  // Its items are there to be read, in order, below it.
  ASSERT_EQ(node->childCount(), 1);
  QAccessibleInterface* items = node->child(0);
  ASSERT_NE(items, nullptr);
  EXPECT_EQ(node->indexOfChild(items), 0);
  EXPECT_EQ(items->parent(), node);
  ASSERT_EQ(items->childCount(), voices->count());
  EXPECT_EQ(items->child(16)->text(QAccessible::Name).toStdString(), "美式纯英文_John_青年男声");

  QAccessibleActionInterface* actions = node->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_TRUE(node->state().collapsed);
  actions->doAction(QAccessibleActionInterface::showMenuAction());
  ASSERT_TRUE(QTest::qWaitFor([&] { return voices->view()->isVisible(); }, 5000));
  EXPECT_TRUE(node->state().expanded);
  actions->doAction(QAccessibleActionInterface::showMenuAction());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !voices->view()->isVisible(); }, 5000));
}

// Each option is one node a screen reader reaches from the window, named by
// the caption the user sees and checked as the window shows it, and one Tab
// stop; the flat button that shows the caption is no second control.
TEST(MainWindowAccessibility, EachOptionIsOneCheckBoxNamedAsShown) {
  MainWindow window;
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(&window);
  ASSERT_NE(frame, nullptr);
  // Every node below the window, as a screen reader walks the tree.
  std::vector<QAccessibleInterface*> nodes;
  std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
    for (int i = 0; i < node->childCount(); ++i) {
      if (QAccessibleInterface* child = node->child(i)) {
        nodes.push_back(child);
        walk(child);
      }
    }
  };
  walk(frame);

  struct Case {
    const char* box;
    const char* shownCaption;  // the flat button's, over the box's own
    int button;
  };
  const Case cases[] = {{"选择框2", "不使用语音提示", 6}, {"选择框3", "不保存音频文件", 5}, {"选择框1", "自动生成保存名", 7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box);
    auto* box = window.findChild<QCheckBox*>(QString::fromUtf8(c.box));
    ASSERT_NE(box, nullptr);
    box->setEnabled(true);
    EXPECT_EQ(window.imageButton(c.button)->text().toStdString(), c.shownCaption);
    std::vector<QAccessibleInterface*> named;
    for (QAccessibleInterface* node : nodes) {
      if (node->text(QAccessible::Name) == QString::fromUtf8(c.shownCaption)) named.push_back(node);
    }
    ASSERT_EQ(named.size(), 1U) << "one control per option";
    EXPECT_EQ(named[0]->object(), box);
    EXPECT_EQ(named[0]->role(), QAccessible::CheckBox);
    EXPECT_EQ(named[0]->state().checked, box->isChecked());
    int tabStops = 0;
    QWidget* w = &window;
    do {
      w = w->nextInFocusChain();
      if ((w->focusPolicy() & Qt::TabFocus) && (w == box || w == window.imageButton(c.button))) ++tabStops;
    } while (w != &window);
    EXPECT_EQ(tabStops, 1);
  }
  for (QAccessibleInterface* node : nodes) {
    EXPECT_NE(node->text(QAccessible::Name).toStdString(), "使用语音提示") << "the opposite of what is shown";
  }
}

// The volume's number: beside the thumb while it moves, in its tooltip, and
// as the value a screen reader reads.
TEST(MainWindowAccessibility, TheVolumeShowsItsNumberWhileItMovesAndTellsIt) {
  MainWindow window;
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  auto* volume = window.findChild<QSlider*>(QStringLiteral("滑块条1"));
  ASSERT_NE(volume, nullptr);
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(volume);
  ASSERT_NE(node, nullptr);
  volume->setFocus();
  for (const auto& [key, value] : {std::pair{Qt::Key_Right, 51}, {Qt::Key_PageUp, 56}, {Qt::Key_Left, 55}}) {
    SCOPED_TRACE(value);
    QTest::keyClick(volume, key);
    ASSERT_EQ(volume->value(), value);
    EXPECT_TRUE(QToolTip::isVisible()) << "the number shows while it moves";
    EXPECT_EQ(QToolTip::text(), QString::number(value));
    EXPECT_EQ(volume->toolTip(), QStringLiteral("音量：%1").arg(value));
    EXPECT_EQ(node->text(QAccessible::Value), QString::number(value));
    ASSERT_NE(node->valueInterface(), nullptr);
    EXPECT_EQ(node->valueInterface()->currentValue().toInt(), value);
  }
}

}  // namespace
}  // namespace vemora::app
