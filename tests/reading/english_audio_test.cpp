// English inside Chinese, heard through the real speech module: in a
// sentence where the English word makes most of the audio, the module's
// audio must sound nearer to eSpeak's English reading of the word than to
// eSpeak's Mandarin voice spelling it as pinyin letters (what was heard
// before the reading front end). The same check, given the pinyin-letter
// audio, must say the opposite, or it proves nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "spectral_distance.h"
#include "speech_module/speech_client.h"
#include "support/child_process.h"
#include "support/sound_file.h"
#include "support/temp_dir.h"
#include "vemora_speech.h"

namespace {

struct Audio {
  std::vector<std::int16_t> samples;
  int rate = 0;
};

// eSpeak NG's own command-line program, at its default speed and pitch,
// which are the module's for a voice at speed, pitch and volume 50.
Audio espeak(const std::string& voice, const std::string& text) {
  const vemora::testing::TempDir dir;
  const std::string wav = (dir.path() / "out.wav").string();
  const vemora::testing::ChildResult run =
      vemora::testing::ChildProcess("espeak-ng", {"-v", voice, "-w", wav, text}).finish();
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  const vemora::testing::SoundFile sound = vemora::testing::readSound(wav);
  return Audio{{sound.samples.begin(), sound.samples.end()}, sound.info.samplerate};
}

Audio module(const std::string& voice, const std::string& text) {
  const speech_test::Synthesis spoken =
      speech_test::synthesise("voice_name=" + voice + ",speed=50,pitch=50,volume=50,text_encoding=UTF8", text);
  EXPECT_EQ(spoken.text_put, TTS_OK) << spoken.error;
  return Audio{spoken.samples, 16000};
}

// An utterance as the distance measure sees it, analysed once.
reading_test::Frames analysed(const Audio& audio) { return reading_test::bandEnergies(audio.samples, audio.rate); }

bool nearerToEnglish(const reading_test::Frames& heard, const reading_test::Frames& english,
                     const reading_test::Frames& pinyinLetters) {
  const double toEnglish = reading_test::warpedDistance(heard, english);
  const double toLetters = reading_test::warpedDistance(heard, pinyinLetters);
  std::printf("distance to English %.2f, to pinyin letters %.2f\n", toEnglish, toLetters);
  return toEnglish < toLetters;
}

TEST(EnglishInsideChinese, IsHeardInEnglish) {
  ASSERT_EQ(TtsLogin("", "", "appid=test"), TTS_OK);
  struct Case {
    const char* sentence;
    const char* word;
  };
  for (const Case c : {Case{"Windows吧", "Windows"}, Case{"Microsoft好", "Microsoft"}}) {
    SCOPED_TRACE(c.sentence);
    const reading_test::Frames english = analysed(espeak("en-us+f2", c.word));
    const reading_test::Frames letters = analysed(espeak("cmn-latn-pinyin+f2", c.word));
    const Audio heard = module("xiaoyan", c.sentence);
    ASSERT_FALSE(heard.samples.empty());
    EXPECT_TRUE(nearerToEnglish(analysed(heard), english, letters));
    // Negative control: the sentence as the Mandarin voice alone reads it.
    EXPECT_FALSE(nearerToEnglish(analysed(espeak("cmn-latn-pinyin+f2", c.sentence)), english, letters));
  }
  TtsLogout();
}

}  // namespace
