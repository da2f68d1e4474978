// What a screen reader is told of the main window: a window named by its
// caption, and every control named by its caption or by the label beside it.

#include <QAccessible>
#include <QTest>

#include <gtest/gtest.h>

#include "app/cue_captions.h"
#include "app/main_window.h"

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

  // A list's name is its chosen entry (Qt's way on Linux); its label reaches
  // the screen reader as the label it is labelled by.
  struct Case {
    QString formName;
    QString name;
    QAccessible::Role role;
    bool namedByRelation = false;
  };
  std::vector<Case> cases = {
      {QStringLiteral("选择框1"), QStringLiteral("自动生成保存名"), QAccessible::CheckBox},
      {QStringLiteral("选择框2"), QStringLiteral("使用语音提示"), QAccessible::CheckBox},
      {QStringLiteral("选择框3"), QStringLiteral("不保存音频文件"), QAccessible::CheckBox},
      {QStringLiteral("分组框1"), QStringLiteral("语音设置"), QAccessible::Grouping},
      {QStringLiteral("组合框1"), QStringLiteral("发音人列表："), QAccessible::ComboBox, true},
      {QStringLiteral("组合框2"), QStringLiteral("编码格式："), QAccessible::ComboBox, true},
      {QStringLiteral("编辑框_语速"), QStringLiteral("语速："), QAccessible::EditableText},
      {QStringLiteral("编辑框_语调"), QStringLiteral("语调："), QAccessible::EditableText},
      {QStringLiteral("滑块条1"), QStringLiteral("音量："), QAccessible::Slider},
  };
  for (const ButtonCaption& button : kImageButtons)
    cases.push_back({fromUtf8(button.name), fromUtf8(button.caption), QAccessible::Button});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.formName.toStdString());
    QWidget* control = window.findChild<QWidget*>(c.formName);
    ASSERT_NE(control, nullptr);
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), c.role) << "role " << node->role();
    if (!c.namedByRelation) {
      EXPECT_EQ(node->text(QAccessible::Name).toStdString(), c.name.toStdString());
    }
    QStringList labels;
    for (const auto& [label, relation] : node->relations(QAccessible::Label)) {
      labels << label->text(QAccessible::Name);
    }
    // The group box labels everything in it as well; the own label comes first.
    if (c.namedByRelation) {
      EXPECT_EQ(labels.value(0).toStdString(), c.name.toStdString()) << labels.join(u'|').toStdString();
    }
    // Reached from the window through the tree, as a screen reader walks it.
    QAccessibleInterface* ancestor = node->parent();
    while (ancestor != nullptr && ancestor != frame) ancestor = ancestor->parent();
    EXPECT_EQ(ancestor, frame) << "not inside the window in the accessibility tree";
  }
}

}  // namespace
}  // namespace vemora::app
