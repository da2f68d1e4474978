// A disabled image button takes no pointer input: no over sound, no click
// sound and no change of colour; enabled again, it answers as before.

#include <QEnterEvent>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "app/cue_sink.h"
#include "app/image_button.h"
#include "pointer_cues.h"

namespace vemora::app {
namespace {

QImage looks(QWidget* widget) { return widget->grab().toImage(); }

TEST(ImageButtonInput, DisabledButtonIgnoresThePointer) {
  struct Case {
    const char* name;
    ButtonLook look;
    bool standardSound;
  };
  const Case cases[] = {
      {"flat with its own sounds", ButtonLook::flat, false},
      {"flat with the standard click", ButtonLook::flat, true},
      {"XP with its own sounds", ButtonLook::xp, false},
      {"XP with the standard click", ButtonLook::xp, true},
  };
  const QByteArray over("over sound");
  const QByteArray click("click sound");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingSink sink;
    ImageButton button(c.look, QStringLiteral("播放"));
    button.resize(96, 40);
    button.setCueSink(&sink);
    button.setOverSound(over);
    button.setClickSound(click);
    button.setStandardSound(c.standardSound);
    int clicks = 0;
    QObject::connect(&button, &QAbstractButton::clicked, [&] { ++clicks; });
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));

    button.setEnabled(false);
    sink.played.clear();  // showing the window under the pointer may have sounded it
    const QImage disabled = looks(&button);
    pointerEnters(&button);
    EXPECT_EQ(looks(&button), disabled) << "the colour changed under the pointer";
    QTest::mouseClick(&button, Qt::LeftButton);
    pointerLeaves(&button);
    EXPECT_TRUE(sink.played.empty()) << sink.played.size() << " sounds played";
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(looks(&button), disabled);

    // Enabled again, it answers the pointer as before.
    button.setEnabled(true);
    pointerLeaves(&button);
    pointerEnters(&button);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    ASSERT_EQ(sink.played.size(), 2u);
    EXPECT_NE(sink.played[0], QByteArray());
  }
}

}  // namespace
}  // namespace vemora::app
