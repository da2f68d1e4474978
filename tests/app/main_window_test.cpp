// The main window as the user meets it: every control's place, size, texts and
// initial state, the option handlers, the spin boxes, the slider, and what
// disabling the voice settings blocks.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QEnterEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStyle>
#include <QStyleOptionProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "app/drop_down_list.h"
#include "app/image_button.h"
#include "app/main_window.h"
#include "app/spin_buttons.h"
#include "app/status_bar.h"
#include "speech/progress_estimate.h"
#include "support/shown_window.h"

namespace vemora::app {
namespace {

// Shortcuts used by every test below: box() looks a named child up as a QCheckBox through the
// fixture's control<>, and button() asks the window for an image button by the number that also
// ends its object name, so button(5) is 超级按钮5, as CaptionsLabelsAndListItems checks.
class MainWindowTest : public testing::WindowFixture {
 protected:
  QCheckBox* box(const char* name) const { return control<QCheckBox>(name); }
  ImageButton* button(int number) const { return window_->imageButton(number); }
};

// One expected geometry: the widget's object name, its parent's object name, and x, y, width and
// height in the parent's coordinates, compared whole against QWidget::geometry().
struct Placement {
  const char* name;
  const char* parent;
  int x, y, width, height;
};

// Places in the parent's client area, as the window's form lays them out.
constexpr Placement kPlacements[] = {
    {"编辑框1", "MainWindow", 3, 2, 352, 302},
    {"超级按钮6", "MainWindow", 392, 5, 90, 20},
    {"选择框2", "MainWindow", 376, 8, 104, 16},
    {"超级按钮5", "MainWindow", 392, 30, 90, 20},
    {"选择框3", "MainWindow", 376, 33, 112, 16},
    {"超级按钮7", "MainWindow", 392, 55, 90, 20},
    {"选择框1", "MainWindow", 376, 58, 112, 16},
    {"超级按钮1", "MainWindow", 384, 87, 96, 40},
    {"超级按钮2", "MainWindow", 384, 144, 96, 40},
    {"超级按钮3", "MainWindow", 384, 200, 96, 40},
    {"超级按钮4", "MainWindow", 384, 256, 96, 40},
    {"分组框1", "MainWindow", 2, 304, 492, 80},
    {"状态条1", "MainWindow", 0, 385, 494, 20},
    {"标签1", "分组框1", 8, 14, 128, 24},
    {"组合框1", "分组框1", 74, 17, 132, 20},
    {"标签5", "分组框1", 207, 14, 56, 24},
    {"组合框2", "分组框1", 262, 17, 62, 20},
    {"标签2", "分组框1", 325, 19, 34, 16},
    {"编辑框_语速", "分组框1", 355, 16, 32, 24},
    {"编辑框_语速_spin", "分组框1", 387, 16, 18, 24},
    {"标签3", "分组框1", 407, 19, 34, 16},
    {"编辑框_语调", "分组框1", 437, 16, 32, 24},
    {"编辑框_语调_spin", "分组框1", 469, 16, 18, 24},
    {"标签4", "分组框1", 8, 48, 32, 16},
    {"滑块条1", "分组框1", 38, 42, 448, 26},
};

// Checks the fixed 494x405 client size, then, for each entry of kPlacements, that the named widget
// exists, hangs under the named parent and has exactly that rectangle.
TEST_F(MainWindowTest, EveryControlSitsAtItsPlaceInItsParent) {
  EXPECT_EQ(window_->size(), QSize(494, 405));
  // Equal minimum and maximum sizes are how a fixed border shows in Qt: the user cannot resize the
  // window.
  EXPECT_EQ(window_->minimumSize(), window_->maximumSize()) << "the border is fixed";
  for (const Placement& p : kPlacements) {
    SCOPED_TRACE(p.name);
    QWidget* widget = control(p.name);
    // An ASSERT failure returns from the whole test, so a missing widget or parent is never
    // dereferenced further down.
    ASSERT_NE(widget, nullptr);
    ASSERT_NE(widget->parentWidget(), nullptr);
    EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromUtf8(p.parent));
    EXPECT_EQ(widget->geometry(), QRect(p.x, p.y, p.width, p.height));
  }
  auto* status = control<TwoPartStatusBar>("状态条1");
  // Part 0 covers x 0 to 399 and part 1 starts at 400: 400 + 94 = 494, the bar's full width.
  EXPECT_EQ(status->part(0)->geometry(), QRect(0, 0, 400, 20));
  EXPECT_EQ(status->part(1)->geometry(), QRect(400, 0, 94, 20));
  EXPECT_FALSE(status->isSizeGripEnabled());
}

TEST_F(MainWindowTest, WindowIsCaptionedWithoutMaximizeAndCentredWhenShown) {
  EXPECT_EQ(window_->windowTitle(), QStringLiteral("文本转语音"));
  const Qt::WindowFlags flags = window_->windowFlags();
  EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(flags & Qt::WindowStaysOnTopHint);

  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  const QRect screen = window_->screen()->availableGeometry();
  // pos() of a top-level window is the outer frame's corner, so the centre is taken from the outer
  // size constants, not size(); the 1-pixel tolerance absorbs the integer halving of odd sizes.
  const QPoint outerCentre = window_->pos() + QPoint(MainWindow::kOuterWidth / 2, MainWindow::kOuterHeight / 2);
  EXPECT_LE(std::abs(outerCentre.x() - (screen.x() + screen.width() / 2)), 1);
  EXPECT_LE(std::abs(outerCentre.y() - (screen.y() + screen.height() / 2)), 1);
}

TEST_F(MainWindowTest, CaptionsLabelsAndListItems) {
  const std::pair<int, const char*> captions[] = {{1, "播放/保存"},     {2, "暂停"},           {3, "停止"},
                                                  {4, "找到保存文件"},  {5, "不保存音频文件"}, {6, "不使用语音提示"},
                                                  {7, "自动生成保存名"}};
  for (const auto& [number, caption] : captions) {
    EXPECT_EQ(button(number)->text(), QString::fromUtf8(caption)) << number;
    EXPECT_EQ(button(number)->objectName(), QStringLiteral("超级按钮%1").arg(number));
    // Buttons 1 to 4 use the XP look; 5 to 7 are flat, the ones laid over the three option boxes.
    EXPECT_EQ(button(number)->look(), number <= 4 ? ButtonLook::xp : ButtonLook::flat);
  }
  // Captioned as its button shows it, so a screen reader says what is seen.
  EXPECT_EQ(box("选择框2")->text(), QStringLiteral("不使用语音提示"));
  EXPECT_EQ(box("选择框3")->text(), QStringLiteral("不保存音频文件"));
  EXPECT_EQ(box("选择框1")->text(), QStringLiteral("自动生成保存名"));
  EXPECT_EQ(control<QGroupBox>("分组框1")->title(), QStringLiteral("语音设置"));
  const std::pair<const char*, const char*> labels[] = {{"标签1", "发音人列表："},
                                                        {"标签5", "编码格式："},
                                                        {"标签2", "语速："},
                                                        {"标签3", "语调："},
                                                        {"标签4", "音量："}};
  for (const auto& [name, text] : labels) EXPECT_EQ(control<QLabel>(name)->text(), QString::fromUtf8(text)) << name;

  // Order matters: voiceIndex() reports the position in this list, and index 0 is the initial
  // voice.
  const QStringList voices{
      "普通话_小燕_青年女声",     "普通话_燕平_青年女声", "普通话_晓峰_青年男声", "普通话_晓婧_青年女声",
      "普通话_唐老鸭_卡通",       "普通话_许小宝_童声",   "普通话_楠楠_童声",     "普通话_晓梦_青年女声",
      "台湾普通话_晓琳_青年女声", "东北话_晓倩_青年女声", "四川话_晓蓉_青年女声", "河南话_小坤_青年男声",
      "湖南话_小强_青年男声",     "粤语_晓美_青年女声",   "粤语_大龙_青年男声",   "美式纯英文_Catherine_青年女声",
      "美式纯英文_John_青年男声"};
  // Index 0, GB2312, is what textEncoding() reports at start in InitialStates.
  const QStringList encodings{"GB2312", "GBK", "BIG5", "UNICODE", "GB18030", "UTF8"};
  const std::pair<const char*, const QStringList*> lists[] = {{"组合框1", &voices}, {"组合框2", &encodings}};
  // Compares the full item list in order, so an added, dropped or moved entry fails; a
  // non-editable list lets the user pick only these.
  for (const auto& [name, items] : lists) {
    auto* list = control<QComboBox>(name);
    QStringList shown;
    for (int i = 0; i < list->count(); ++i) shown << list->itemText(i);
    EXPECT_EQ(shown, *items) << name;
    EXPECT_FALSE(list->isEditable()) << name;
  }
  // Part 0 starts empty for status messages; part 1 holds the fixed name and version text.
  auto* status = control<TwoPartStatusBar>("状态条1");
  EXPECT_EQ(status->partText(0), QString());
  EXPECT_EQ(status->partText(1), QStringLiteral("Vemora1.00"));
}

TEST_F(MainWindowTest, InitialStates) {
  EXPECT_TRUE(box("选择框2")->isChecked());
  EXPECT_TRUE(box("选择框3")->isChecked());
  EXPECT_FALSE(box("选择框1")->isChecked());
  // The automatic-name box and button 7 start disabled because the do-not-save box starts checked;
  // SaveOptionFollowsBothItsButtonAndItsSquare exercises that coupling.
  EXPECT_FALSE(box("选择框1")->isEnabled());
  EXPECT_FALSE(button(7)->isEnabled());
  for (int number = 1; number <= 6; ++number) EXPECT_TRUE(button(number)->isEnabled()) << number;
  // No button uses the standard sound until applyVoiceCueSetting runs, although 选择框2 starts
  // checked.
  for (int number = 1; number <= 7; ++number) EXPECT_FALSE(button(number)->standardSound()) << number;
  EXPECT_TRUE(control("分组框1")->isEnabled());
  EXPECT_TRUE(control<QPlainTextEdit>("编辑框1")->toPlainText().isEmpty());
  EXPECT_EQ(control<QComboBox>("组合框1")->currentIndex(), 0);
  EXPECT_EQ(control<QComboBox>("组合框2")->currentIndex(), 0);
  EXPECT_EQ(control<QLineEdit>("编辑框_语速")->text(), QStringLiteral("50"));
  EXPECT_EQ(control<QLineEdit>("编辑框_语调")->text(), QStringLiteral("50"));
  EXPECT_EQ(control<QSlider>("滑块条1")->value(), 50);

  // What the workers read at the start.
  EXPECT_EQ(window_->inputText(), "");
  // These accessors are read straight from the controls, so they must match the widget values
  // checked above.
  EXPECT_EQ(window_->voiceIndex(), 0);
  EXPECT_EQ(window_->textEncoding(), "GB2312");
  EXPECT_EQ(window_->speedText(), "50");
  EXPECT_EQ(window_->pitchText(), "50");
  EXPECT_EQ(window_->volume(), 50);
  EXPECT_TRUE(window_->optionChecked(WindowControls::Option::doNotSave));
  EXPECT_FALSE(window_->optionChecked(WindowControls::Option::automaticName));
}

TEST_F(MainWindowTest, TabOrderRunsTopToBottom) {
  // Make every control focusable for the walk, as if all were enabled.
  box("选择框1")->setEnabled(true);
  // Disabled widgets are skipped by the walk, so these two are enabled first to get their place in
  // the chain checked too.
  button(7)->setEnabled(true);
  // An option is one stop, its box; the flat button over it is its caption.
  const QStringList expected{"编辑框1",   "选择框2",   "选择框3", "选择框1", "超级按钮1",   "超级按钮2",
                             "超级按钮3", "超级按钮4", "组合框1", "组合框2", "编辑框_语速", "编辑框_语调",
                             "滑块条1"};
  // The expected list has no flat buttons, spin arrows, labels or group box, so none of those may
  // take Tab focus.
  QStringList order;
  QWidget* start = control("编辑框1");
  QWidget* w = start;
  // Follows nextInFocusChain from the text box round the chain, keeping enabled widgets with Tab
  // focus and skipping the window itself; the cap of 40 ends the loop if the chain never comes
  // back to the start.
  do {
    if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w != window_.get()) order << w->objectName();
    w = w->nextInFocusChain();
  } while (w != start && order.size() < 40);
  EXPECT_EQ(order, expected);
}

TEST_F(MainWindowTest, EachFlatButtonCoversItsBoxExceptTheSquare) {
  const std::pair<const char*, int> pairs[] = {{"选择框2", 6}, {"选择框3", 5}, {"选择框1", 7}};
  for (const auto& [name, number] : pairs) {
    QCheckBox* option = box(name);
    // With 选择框2 at x 376 and button 6 at x 392, the square point is x 384, left of the button, so
    // the box itself must be hit; the caption point, x 416, lies inside the button, which must sit
    // above the box.
    const QPoint square = option->geometry().topLeft() + QPoint(8, 8);
    const QPoint caption = option->geometry().topLeft() + QPoint(40, 8);
    EXPECT_EQ(window_->childAt(square), option) << name;
    EXPECT_EQ(window_->childAt(caption), button(number)) << name;
  }
}

TEST_F(MainWindowTest, XpButtonsLightUpUnderThePointerAndWithTheFocus) {
  showActive();
  ImageButton* play = button(1);
  // A point inside the border, away from the caption.
  auto background = [play] { return play->grab().toImage().pixelColor(6, play->height() / 2); };
  const QColor plain = background();
  // The unlit colour must differ from both lit ones, or the checks below could pass without any
  // lighting.
  EXPECT_NE(plain, ImageButton::hoverBackground());
  EXPECT_NE(plain, ImageButton::focusBackground());

  play->setFocus();
  EXPECT_EQ(background(), QColor(240, 240, 240));
  // The enter point is (5, 5) in the button and (389, 92) in the window, since button 1 sits at
  // (384, 87).
  QEnterEvent enter(QPointF(5, 5), QPointF(389, 92), play->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(play, &enter);
  EXPECT_EQ(background(), QColor(255, 255, 255)) << "the pointer wins over the focus";
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(play, &leave);
  // Both the pointer and the focus must go before the plain colour comes back.
  play->clearFocus();
  EXPECT_EQ(background(), plain);
}

TEST_F(MainWindowTest, SaveOptionFollowsBothItsButtonAndItsSquare) {
  showActive();
  QCheckBox* doNotSave = box("选择框3");
  QCheckBox* automaticName = box("选择框1");

  // Unchecking do-not-save enables saving options: the automatic-name box and its button become
  // usable.
  QTest::mouseClick(button(5), Qt::LeftButton);
  EXPECT_FALSE(doNotSave->isChecked());
  EXPECT_TRUE(automaticName->isEnabled());
  EXPECT_TRUE(button(7)->isEnabled());

  // The automatic-name button toggles only its box.
  QTest::mouseClick(button(7), Qt::LeftButton);
  EXPECT_TRUE(automaticName->isChecked());
  EXPECT_FALSE(doNotSave->isChecked());
  EXPECT_TRUE(button(7)->isEnabled());

  // Checking do-not-save again disables both without clearing the automatic-name box's checked
  // state.
  QTest::mouseClick(button(5), Qt::LeftButton);
  EXPECT_TRUE(doNotSave->isChecked());
  EXPECT_FALSE(automaticName->isEnabled());
  EXPECT_FALSE(button(7)->isEnabled());
  EXPECT_TRUE(automaticName->isChecked()) << "its state stays as it was";

  // Clicking the box's square does what its button does.
  QTest::mouseClick(doNotSave, Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_FALSE(doNotSave->isChecked());
  EXPECT_TRUE(automaticName->isEnabled());
  EXPECT_TRUE(button(7)->isEnabled());
  QTest::mouseClick(doNotSave, Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_TRUE(doNotSave->isChecked());
  EXPECT_FALSE(button(7)->isEnabled());
  // optionChecked reports the box's checked state even while the box is disabled.
  EXPECT_TRUE(window_->optionChecked(WindowControls::Option::automaticName));
}

TEST_F(MainWindowTest, VoiceCueOptionSetsStandardSoundOnAllSevenButtons) {
  showActive();
  // After this call all seven buttons report standardSound, matching 选择框2, which starts checked.
  window_->applyVoiceCueSetting();
  for (int number = 1; number <= 7; ++number) EXPECT_TRUE(button(number)->standardSound()) << number;

  // Clicking the flat caption button unchecks 选择框2 and turns the standard sound off on every
  // button, not only on itself.
  QTest::mouseClick(button(6), Qt::LeftButton);
  EXPECT_FALSE(box("选择框2")->isChecked());
  for (int number = 1; number <= 7; ++number) EXPECT_FALSE(button(number)->standardSound()) << number;

  QTest::mouseClick(box("选择框2"), Qt::LeftButton, {}, QPoint(8, 8));
  EXPECT_TRUE(box("选择框2")->isChecked());
  for (int number = 1; number <= 7; ++number) EXPECT_TRUE(button(number)->standardSound()) << number;

  // Setting the box from the program runs no handler.
  box("选择框2")->setChecked(false);
  // Button 1 still uses the standard sound, so the reaction follows the user's clicks, not every
  // change of the checked state.
  EXPECT_TRUE(button(1)->standardSound());
}

// wrapStep keeps values in 0..100 by jumping to the other end: 100 + 1 gives 0 and 0 - 1 gives
// 100. Values already outside wrap the same way, 250 + 1 to 0 and -3 - 1 to 100, not by remainder,
// since 251 mod 101 would be 49.
TEST(WrapStep, GoesRoundAtBothEnds) {
  struct Case {
    int value, delta, expected;
  };
  const Case cases[] = {{50, +1, 51}, {50, -1, 49}, {99, +1, 100}, {100, +1, 0}, {1, -1, 0},
                        {0, -1, 100}, {0, +1, 1},   {250, +1, 0},  {-3, -1, 100}};
  for (const Case& c : cases) EXPECT_EQ(wrapStep(c.value, c.delta), c.expected) << c.value << " " << c.delta;
}

TEST_F(MainWindowTest, SpinButtonsWrapSelectAndFocusTheirReadOnlyBox) {
  showActive();
  for (const char* name : {"编辑框_语速", "编辑框_语调"}) {
    SCOPED_TRACE(name);
    auto* numberBox = control<QLineEdit>(name);
    auto* spin = control<SpinButtons>((std::string(name) + "_spin").c_str());
    // The number boxes are read-only and centred; only the arrows, keys and wheel change them.
    EXPECT_TRUE(numberBox->isReadOnly());
    EXPECT_EQ(numberBox->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);

    // Typing changes nothing.
    numberBox->setFocus();
    QTest::keyClicks(numberBox, "7");
    QTest::keyClick(numberBox, Qt::Key_Backspace);
    EXPECT_EQ(numberBox->text(), QStringLiteral("50"));

    // Focus is moved away first, so the arrow click is shown to bring focus back to the number
    // box.
    control("编辑框1")->setFocus();
    // Up from 100 wraps to 0 and leaves the new number selected in the focused box.
    numberBox->setText(QStringLiteral("100"));
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    EXPECT_EQ(numberBox->text(), QStringLiteral("0"));
    EXPECT_TRUE(numberBox->hasFocus());
    EXPECT_EQ(numberBox->selectedText(), QStringLiteral("0"));

    QTest::mouseClick(spin->downButton(), Qt::LeftButton);
    EXPECT_EQ(numberBox->text(), QStringLiteral("100"));
    EXPECT_EQ(numberBox->selectedText(), QStringLiteral("100"));
    // A second Down steps normally, 100 to 99, showing the wrap happens only at the ends.
    QTest::mouseClick(spin->downButton(), Qt::LeftButton);
    EXPECT_EQ(numberBox->text(), QStringLiteral("99"));
  }
  // Both boxes end at 99, and the accessors return the boxes' text.
  EXPECT_EQ(window_->speedText(), "99");
  EXPECT_EQ(window_->pitchText(), "99");
}

// A turn of the wheel over `target`: `eighths` of a degree, 120 to a notch.
void turnWheel(QWidget* target, int eighths) {
  // The wheel is aimed at the target's centre, given in local and global coordinates; it carries a
  // vertical angle delta only, no pixel delta, no buttons or modifiers, and is not inverted.
  const QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // sendEvent delivers synchronously to target itself, so the result can be checked on the next
  // line without processing events.
  QCoreApplication::sendEvent(target, &wheel);
}

TEST_F(MainWindowTest, KeysAndWheelStepTheNumberBoxesAsTheArrowsDo) {
  showActive();
  enum class Over { box, arrows };
  struct Case {
    const char* what;
    int from;
    std::function<void(QWidget*)> act;
    Over over;
    int to;
  };
  // Builds an action that presses one key on whatever widget the case aims it at, with optional
  // modifiers such as the keypad.
  auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [k, modifiers](QWidget* target) { QTest::keyClick(target, k, modifiers); };
  };
  // Builds an action that sends each turn in order; the vector is moved into the closure so each
  // case owns its own turns.
  auto wheel = [](std::vector<int> turns) {
    return [turns = std::move(turns)](QWidget* target) {
      for (const int eighths : turns) turnWheel(target, eighths);
    };
  };
  // The expected values encode the stepping rules: PageUp and PageDown move by 10, a step past an
  // end lands on the other end with the overshoot dropped (95 + 10 gives 0, not 5), and each full
  // 120 of wheel is one step, so -360 from 50 gives 47 while 60 + 60 adds up to one step.
  const Case cases[] = {
      {"Up", 50, key(Qt::Key_Up), Over::box, 51},
      {"Up at the top", 100, key(Qt::Key_Up), Over::box, 0},
      {"Up on the keypad", 50, key(Qt::Key_Up, Qt::KeypadModifier), Over::box, 51},
      {"Down", 50, key(Qt::Key_Down), Over::box, 49},
      {"Down at the bottom", 0, key(Qt::Key_Down), Over::box, 100},
      {"PageUp", 50, key(Qt::Key_PageUp), Over::box, 60},
      {"PageUp past the top", 95, key(Qt::Key_PageUp), Over::box, 0},
      {"PageUp at the top", 100, key(Qt::Key_PageUp), Over::box, 0},
      {"PageDown", 50, key(Qt::Key_PageDown), Over::box, 40},
      {"PageDown past the bottom", 5, key(Qt::Key_PageDown), Over::box, 100},
      {"PageDown at the bottom", 0, key(Qt::Key_PageDown), Over::box, 100},
      {"wheel up a notch", 100, wheel({120}), Over::box, 0},
      {"wheel down a notch", 0, wheel({-120}), Over::box, 100},
      {"wheel down three notches at once", 50, wheel({-360}), Over::box, 47},
      {"two half notches make one", 50, wheel({60, 60}), Over::box, 51},
      {"wheel over the arrows", 7, wheel({120}), Over::arrows, 8},
      // Last: the half notch it leaves would count in a later case.
      {"half a notch is not yet a step", 50, wheel({60}), Over::box, 50},
  };
  for (const char* name : {"编辑框_语速", "编辑框_语调"}) {
    auto* numberBox = control<QLineEdit>(name);
    auto* spin = control<SpinButtons>((std::string(name) + "_spin").c_str());
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.what);
      // Each case starts from a known number, focus and no selection, so the selection check
      // afterwards passes only if the step itself selected the new number.
      numberBox->setText(QString::number(c.from));
      numberBox->setFocus();
      numberBox->deselect();
      // Most cases act on the box; the over-arrows case sends the wheel to the spin buttons to
      // show they step the same box.
      c.act(c.over == Over::box ? static_cast<QWidget*>(numberBox) : spin);
      EXPECT_EQ(numberBox->text().toStdString(), std::to_string(c.to));
      // When the value does not move, as with half a notch, no selection is required.
      if (c.to != c.from) {
        EXPECT_EQ(numberBox->selectedText().toStdString(), std::to_string(c.to)) << "selected, as after an arrow";
      }
    }
  }
}

TEST_F(MainWindowTest, VolumeSliderRunsFromOneToHundred) {
  showActive();
  auto* slider = control<QSlider>("滑块条1");
  EXPECT_EQ(slider->orientation(), Qt::Horizontal);
  EXPECT_EQ(slider->pageStep(), 5);
  EXPECT_EQ(slider->singleStep(), 1);
  EXPECT_EQ(slider->tickPosition(), QSlider::TicksBelow);
  EXPECT_EQ(slider->tickInterval(), 10);
  slider->setFocus();
  // Home gives 1, not 0, so the slider's minimum is 1; PageUp then adds the page step of 5, giving
  // 6, and Right adds 1, giving 7.
  QTest::keyClick(slider, Qt::Key_Home);
  EXPECT_EQ(window_->volume(), 1);
  QTest::keyClick(slider, Qt::Key_PageUp);
  EXPECT_EQ(window_->volume(), 6);
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(window_->volume(), 7);
  QTest::keyClick(slider, Qt::Key_End);
  EXPECT_EQ(window_->volume(), 100);
}

TEST_F(MainWindowTest, DisabledVoiceSettingsTakeNoInputButTheTextBoxDoes) {
  showActive();
  // Disabling the voice settings must disable every descendant of the group box, checked one by
  // one below.
  window_->setControlEnabled(WindowControls::Control::voiceSettings, false);
  auto* voices = control<QComboBox>("组合框1");
  auto* encodings = control<QComboBox>("组合框2");
  auto* slider = control<QSlider>("滑块条1");
  int disabledChildren = 0;
  for (QWidget* child : control("分组框1")->findChildren<QWidget*>()) {
    EXPECT_FALSE(child->isEnabled()) << child->objectName().toStdString();
    ++disabledChildren;
  }
  // At least ten descendants must have been found, so an empty search cannot pass the loop
  // vacuously.
  EXPECT_GE(disabledChildren, 10);

  // Neither a Down key nor a click may change the selection or open the popup of a disabled list.
  for (QComboBox* list : {voices, encodings}) {
    QTest::keyClick(list, Qt::Key_Down);
    QTest::mouseClick(list, Qt::LeftButton);
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_FALSE(list->view()->isVisible());
  }
  // Arrow clicks, wheel turns and all four stepping keys on each disabled number box and its
  // arrows must leave both values at 50.
  for (const char* name : {"编辑框_语速", "编辑框_语调"}) {
    auto* spin = control<SpinButtons>((std::string(name) + "_spin").c_str());
    QTest::mouseClick(spin->upButton(), Qt::LeftButton);
    turnWheel(spin, 120);
    auto* numberBox = control<QLineEdit>(name);
    for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown}) {
      QTest::keyClick(numberBox, key);
    }
    turnWheel(numberBox, -120);
  }
  EXPECT_EQ(window_->speedText(), "50");
  EXPECT_EQ(window_->pitchText(), "50");
  // End and a click near the right end, 440 of the slider's 448 pixels, must leave the volume at
  // 50.
  QTest::keyClick(slider, Qt::Key_End);
  QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(440, 10));
  EXPECT_EQ(window_->volume(), 50);

  // The text box is outside the group, so it still takes typing while the settings are disabled.
  auto* text = control<QPlainTextEdit>("编辑框1");
  text->setFocus();
  QTest::keyClicks(text, "ni hao");
  EXPECT_EQ(window_->inputText(), "ni hao");

  // Enabling the settings again restores input: a Down key moves the voice list from index 0 to 1.
  window_->setControlEnabled(WindowControls::Control::voiceSettings, true);
  QTest::keyClick(voices, Qt::Key_Down);
  EXPECT_EQ(window_->voiceIndex(), 1);
}

// Pixels with a colour of their own, not a shade of grey.
int colouredPixels(const QImage& image) {
  // Counts pixels whose HSV saturation, on Qt's 0 to 255 scale, exceeds 60; greys, whatever their
  // lightness, score 0 and are not counted.
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y).hsvSaturation() > 60;
  }
  return count;
}

TEST_F(MainWindowTest, DisabledVoiceSettingsLookDisabledSliderIncluded) {
  showActive();
  auto* group = control("分组框1");
  auto* slider = control<QSlider>("滑块条1");
  const QImage enabledSlider = slider->grab().toImage();
  // More than 20 coloured pixels shows the enabled slider draws its filled part in colour, so the
  // disabled check below is meaningful.
  EXPECT_GT(colouredPixels(enabledSlider), 20) << "enabled, the track shows the volume in the highlight colour";
  window_->setControlEnabled(WindowControls::Control::voiceSettings, false);
  const QImage disabledSlider = slider->grab().toImage();
  EXPECT_EQ(colouredPixels(disabledSlider), 0) << "disabled, the slider is grey";
  EXPECT_EQ(colouredPixels(group->grab().toImage()), 0) << "as everything else in the group";
  // The images must differ, so the grey check cannot pass merely because the slider was never
  // coloured.
  EXPECT_NE(disabledSlider, enabledSlider);
  window_->setControlEnabled(WindowControls::Control::voiceSettings, true);
  // Enabling again must restore the exact enabled pixels, not just some colour.
  EXPECT_EQ(slider->grab().toImage(), enabledSlider);
}

TEST_F(MainWindowTest, PlaySaveAndFindSavedFileAreDisabledAndEnabledByName) {
  const std::pair<WindowControls::Control, int> controls[] = {{WindowControls::Control::playSave, 1},
                                                              {WindowControls::Control::findSavedFile, 4}};
  // Each named control maps to one button, 1 or 4, and toggling it leaves button 2 enabled.
  for (const auto& [which, number] : controls) {
    window_->setControlEnabled(which, false);
    EXPECT_FALSE(button(number)->isEnabled());
    EXPECT_TRUE(button(2)->isEnabled());
    window_->setControlEnabled(which, true);
    EXPECT_TRUE(button(number)->isEnabled());
  }
  // setStatusText writes into part 0 of the status bar.
  window_->setStatusText("正在工作中请稍后......");
  EXPECT_EQ(control<TwoPartStatusBar>("状态条1")->partText(0), QStringLiteral("正在工作中请稍后......"));
}

TEST_F(MainWindowTest, TextBoxWrapsScrollsVerticallyAndHidesSelectionWithoutFocus) {
  auto* text = control<QPlainTextEdit>("编辑框1");
  EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(text->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_NE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_FALSE(text->isReadOnly());

  showActive();
  // One paragraph of 400 identical CJK characters with no line breaks must wrap to more than three
  // lines and show no horizontal bar.
  text->setPlainText(QString(400, QChar(u'语')));
  EXPECT_FALSE(text->horizontalScrollBar()->isVisible());
  EXPECT_GT(text->document()->firstBlock().layout()->lineCount(), 3) << "one long paragraph wraps at the box width";

  text->setFocus();
  text->selectAll();
  const QColor highlight = text->palette().color(QPalette::Active, QPalette::Highlight);
  // Samples every second pixel in both directions, a quarter of the viewport, counting exact
  // matches with the active highlight colour.
  auto countHighlight = [&] {
    const QImage image = text->viewport()->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); y += 2) {
      for (int x = 0; x < image.width(); x += 2) count += image.pixelColor(x, y) == highlight;
    }
    return count;
  };
  EXPECT_GT(countHighlight(), 100);
  control("组合框1")->setFocus();
  ASSERT_FALSE(text->hasFocus());
  // Once focus moves to the voice list no highlight pixels remain, though the selection itself is
  // kept.
  EXPECT_EQ(countHighlight(), 0);
  EXPECT_TRUE(text->textCursor().hasSelection()) << "the selection is only hidden";
}

TEST_F(MainWindowTest, OpenedListIsOneHundredSixtyPixelsTallWithItsBox) {
  showActive();
  for (const char* name : {"组合框1", "组合框2"}) {
    auto* list = control<DropDownList>(name);
    list->showPopup();
    QWidget* popup = list->view()->window();
    ASSERT_TRUE(popup->isVisible()) << name;
    // The open list and its box together are 160 pixels tall; a 20-pixel box leaves 140 for the
    // popup.
    EXPECT_EQ(popup->height() + list->height(), 160) << name;
    const int boxBottom = list->mapToGlobal(QPoint(0, list->height())).y();
    // The popup either starts right at the box's bottom edge or ends above it, where it opened
    // upwards for lack of room below.
    EXPECT_TRUE(popup->geometry().top() == boxBottom || popup->geometry().bottom() < boxBottom) << name;
    list->hidePopup();
  }
}

TEST_F(MainWindowTest, OpenedListShowsEveryEntryWholeWhileTheBoxKeepsItsWidth) {
  showActive();
  const QRect screen = window_->screen()->availableGeometry();
  const std::pair<const char*, int> lists[] = {{"组合框1", 132}, {"组合框2", 62}};
  // Centred, and at the screen's right edge, where a wider list must not
  // run off it.
  for (const QPoint windowAt : {window_->pos(), QPoint(screen.right() - 220, window_->pos().y())}) {
    window_->move(windowAt);
    for (const auto& [name, boxWidth] : lists) {
      SCOPED_TRACE(name);
      auto* list = control<DropDownList>(name);
      list->showPopup();
      QAbstractItemView* view = list->view();
      // The popup may open asynchronously, so the check waits up to five seconds for the view to
      // show.
      ASSERT_TRUE(QTest::qWaitFor([&] { return view->isVisible(); }, 5000));
      QCoreApplication::processEvents();  // the list's layout after the resize
      for (int row = 0; row < list->count(); ++row) {
        // The width the entry needs, drawn whole, against the list's visible
        // width beside its scroll bar.
        EXPECT_LE(view->sizeHintForIndex(list->model()->index(row, 0)).width(), view->viewport()->width())
            << list->itemText(row).toStdString() << " is cut";
      }
      // Widening the popup must not push it past the screen's available area.
      EXPECT_TRUE(screen.contains(view->window()->geometry())) << "the list stays on the screen";
      list->hidePopup();
      // The closed box keeps its laid-out width of 132 or 62.
      EXPECT_EQ(list->width(), boxWidth) << "the closed box keeps its width";
    }
  }
}

// "从光标处朗读" reads from the sentence holding the cursor; with nothing to
// say after the cursor (right after the last "。"), the sentence ending there.
TEST_F(MainWindowTest, ReadFromCursorReadsTheSentenceEndingAtTheCursorWhenNothingFollows) {
  struct Case {
    const char* text;
    int cursor;
    const char* read;
  };
  // A cursor inside 甲 (1) reads from that sentence's start on, the whole text; just after the
  // first 。 (2) reads 乙。; at 4, with nothing after the cursor, the sentence ending there is read.
  // Trailing line breaks, spaces or a closing 」 stay with that last sentence, also with the cursor
  // past them at 5.
  const Case cases[] = {
      {"甲。乙。", 1, "甲。乙。"},   {"甲。乙。", 2, "乙。"},       {"甲。乙。", 4, "乙。"},
      {"甲。乙。\n", 4, "乙。\n"}, {"甲。乙。\n", 5, "乙。\n"}, {"甲。乙。  ", 4, "乙。  "},
      {"甲。乙。」", 4, "乙。」"},
  };
  auto* text = control<QPlainTextEdit>("编辑框1");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.text << " at " << c.cursor);
    // A new spy for each case, so the count of 1 belongs to this case's call only.
    QSignalSpy parts(window_.get(), &MainWindow::readPartRequested);
    text->setPlainText(QString::fromUtf8(c.text));
    QTextCursor cursor = text->textCursor();
    cursor.setPosition(c.cursor);
    text->setTextCursor(cursor);
    window_->readFromCursor();
    ASSERT_EQ(parts.count(), 1);
    // The part arrives as a std::string inside the signal's QVariant and is compared as UTF-8
    // bytes.
    EXPECT_EQ(parts.at(0).at(0).value<std::string>(), c.read);
  }
}

// The progress text is drawn whole in its bar, whatever the counts and the
// font (a user's larger desktop font too); what it leaves out, the tooltip
// and the accessible description still tell.
TEST_F(MainWindowTest, ProgressTextIsNeverCutAndTheTimeLeftIsAlwaysTold) {
  auto* bar = control<TwoPartStatusBar>("状态条1");
  QProgressBar* progress = bar->progressIndicator();
  struct Case {
    int heard, rendered, total;
    double secondsLeft;
  };
  // Small, large and very large counts; 3723 seconds is 1 h 2 min 3 s, and the last case is just
  // under 100 hours.
  const Case cases[] = {{5, 12, 340, 3723}, {4, 1639, 292401, 3723 * 20}, {123456, 1234567, 2345678, 99 * 3600 + 59}};
  // Size 0 keeps the default font; 16 and 20 set growing pixel sizes on the whole window, and each
  // stays in force for the later cases.
  for (const int pixels : {0, 16, 20}) {
    if (pixels != 0) {
      QFont font = window_->font();
      font.setPixelSize(pixels);
      window_->setFont(font);
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << "font " << pixels << "px, " << c.rendered << "/" << c.total);
      window_->showProgress(ProgressFigures{.total = c.total, .rendered = c.rendered, .heard = c.heard,
                                            .secondsLeft = c.secondsLeft});
      const QString text = progress->text();
      // The label rectangle is asked from the bar's own style with text shown, so the fit check
      // uses the width the style gives the text.
      QStyleOptionProgressBar option;
      option.initFrom(progress);
      option.textVisible = true;
      const QRect label = progress->style()->subElementRect(QStyle::SE_ProgressBarLabel, &option, progress);
      // The drawn text's advance in the bar's font must fit that rectangle, whatever the style
      // leaves out.
      EXPECT_LE(progress->fontMetrics().horizontalAdvance(text), label.width()) << text.toStdString() << " is cut";
      const QString left = QString::fromStdString(ClockText(c.secondsLeft));
      const QString told = progress->toolTip();
      // The tooltip must hold the remaining time as ClockText formats it and the total, even when
      // the bar's text omits them.
      EXPECT_TRUE(told.contains(left)) << told.toStdString();
      EXPECT_TRUE(told.contains(QString::number(c.total))) << told.toStdString();
      EXPECT_EQ(progress->accessibleDescription(), told);
      // Only with the default font and a total under 1000 is the full form required: for 5 heard,
      // 12 rendered of 340, 听5·合成12/340·余 followed by the clock text.
      if (pixels == 0 && c.total < 1000) {
        EXPECT_EQ(text.toStdString(), "听5·合成12/340·余" + left.toStdString()) << "whole while it fits";
      }
    }
  }
}

}  // namespace
}  // namespace vemora::app
