// The image buttons' sounds: which one each button chooses, and the WAV
// images they are, read back with libsndfile.

#include <QEnterEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "app/cue_captions.h"
#include "app/cue_player.h"
#include "app/cue_sink.h"
#include "app/cue_sounds.h"
#include "app/image_button.h"
#include "app/main_window.h"
#include "pointer_cues.h"
#include "support/sound_file.h"

namespace vemora::app {
namespace {

// With voice cues off, entering and clicking each button plays the standard click. After the
// toggle, entering a button plays its own clip and clicking it plays nothing.
TEST(ImageButtonCues, VoiceCueSettingSwitchesEveryButtonBetweenClipAndClick) {
  RecordingSink sink;
  MainWindow window(&sink);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  window.applyVoiceCueSetting();  // as after the window is shown: "选择框2" is checked

  for (int number = 1; number <= 7; ++number) {
    SCOPED_TRACE(number);
    ImageButton* button = window.imageButton(number);
    button->setEnabled(true);
    ASSERT_FALSE(button->overSound().isEmpty()) << "every button carries its clip";

    sink.played.clear();
    pointerEnters(button);
    // Button 6 is only entered, so one cue is expected for it instead of two.
    if (number != 6) button->click();  // "超级按钮6" would switch the cues over
    ASSERT_EQ(sink.played.size(), number != 6 ? 2u : 1u);
    for (const QByteArray& cue : sink.played) EXPECT_EQ(cue, standardClickSound());
  }

  window.toggleVoiceCues();
  for (int number = 1; number <= 7; ++number) {
    SCOPED_TRACE(number);
    ImageButton* button = window.imageButton(number);
    button->setEnabled(true);  // a disabled button is silent
    sink.played.clear();
    pointerEnters(button);
    ASSERT_EQ(sink.played.size(), 1u);
    EXPECT_EQ(sink.played[0], button->overSound());
    // Button numbers start at 1 and kImageButtons at 0, hence number - 1.
    EXPECT_EQ(sink.played[0], cueClip(kImageButtons[static_cast<std::size_t>(number - 1)].clipFile));
    if (number != 6) {
      button->click();
      EXPECT_EQ(sink.played.size(), 1u) << "clicks are silent without a click sound";
    }
  }
}

// Bytes 36 to 39 hold the data chunk id of a plain 44-byte header. frames * 2 + 44 == size rules
// out any extra chunk: 8000 frames make a 16044-byte image, 0.5 s at 16000 Hz.
void expectCueFormat(const QByteArray& image, double shortest, double longest) {
  ASSERT_GT(image.size(), 44);
  EXPECT_EQ(image.mid(36, 4), QByteArray("data")) << "the samples follow a 44-byte header";
  const SF_INFO info =
      testing::readSoundImage(std::as_bytes(std::span(image.constData(), static_cast<std::size_t>(image.size())))).info;
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.samplerate, 16000);
  EXPECT_EQ(info.frames * 2 + 44, image.size());
  const double seconds = static_cast<double>(info.frames) / 16000.0;
  EXPECT_GE(seconds, shortest);
  EXPECT_LE(seconds, longest);
}

TEST(CueSounds, ClipsAreShortMonoWavImagesOfSpeech) {
  for (const ButtonCaption& button : kImageButtons) {
    SCOPED_TRACE(std::string(button.name));
    const QByteArray clip = cueClip(button.clipFile);
    expectCueFormat(clip, 0.3, 3.0);
    // Speech, not silence: some samples are well away from zero.
    int loud = 0;
    // Reads each pair of bytes after the header as a little-endian 16-bit sample; i + 1 < size
    // stops before a lone trailing byte.
    for (qsizetype i = 44; i + 1 < clip.size(); i += 2) {
      const auto sample =
          static_cast<int16_t>(static_cast<uint8_t>(clip[i]) | (static_cast<uint8_t>(clip[i + 1]) << 8));
      loud += std::abs(sample) > 3000;
    }
    EXPECT_GT(loud, 100);
  }
  // A clip name that does not exist gives an empty array.
  EXPECT_TRUE(cueClip("no-such-clip.wav").isEmpty());
}

// At 16000 Hz these bounds mean 32 to 800 frames.
TEST(CueSounds, StandardClickIsAShortClick) { expectCueFormat(standardClickSound(), 0.002, 0.05); }

}  // namespace
}  // namespace vemora::app

namespace vemora::app {
namespace {

// Through the real audio module on SDL's dummy output.
TEST(AudioCuePlayer, NewCueCutsOffTheOneStillSoundingAndNoOutputSkipsIt) {
  AudioCuePlayer cues;
  AudioPlayer output;  // the process-wide initialisation the cue player relies on
  // Init is expected to return nonzero here; the test stops otherwise.
  ASSERT_NE(output.Init(), 0);

  cues.playCue(cueClip("button7.wav"));
  const AudioStream first = cues.currentCue();
  ASSERT_NE(first, 0u);
  EXPECT_EQ(output.IsActive(first), AUDIO_ACTIVE_PLAYING);
  const uint64_t clipLength = output.GetLength(first);

  cues.playCue(standardClickSound());
  const AudioStream second = cues.currentCue();
  ASSERT_NE(second, 0u);
  EXPECT_EQ(output.IsActive(second), AUDIO_ACTIVE_PLAYING);
  EXPECT_NE(output.GetLength(second), clipLength) << "the new cue is the click";
  // The second cue may reuse the first cue's handle, so the freed clip is checked only when the
  // handles differ.
  if (second != first) {
    EXPECT_EQ(output.GetLength(first), AUDIO_BAD_POSITION) << "the clip was freed";
  }

  // Once output is freed, playCue plays nothing and leaves currentCue at 0.
  output.Free();
  cues.playCue(cueClip("button1.wav"));
  EXPECT_EQ(cues.currentCue(), 0u) << "without audio output the cue is skipped";
}

}  // namespace
}  // namespace vemora::app
