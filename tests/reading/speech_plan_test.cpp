// The plan of what eSpeak is given per voice, the joining of the rendered
// parts, and where the user dictionary is read from.
#include "reading/speech_plan.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "reading/dictionary_store.h"
#include "support/temp_dir.h"

namespace vemora::speech::reading {
namespace {

ReadingRequest mandarin() { return {.espeakVoice = "cmn-latn-pinyin+f2", .language = "cmn", .numbers = {}}; }

TEST(SpeechPlan, MandarinWithAnEnglishWordInside) {
  const auto parts = planSpeech("我用Windows上网，好吗？", mandarin());
  ASSERT_EQ(parts.size(), 3U);
  EXPECT_EQ(parts[0].espeakVoice, "cmn-latn-pinyin+f2");
  EXPECT_EQ(parts[0].text, "wo3 yong4");
  EXPECT_FALSE(parts[0].endsInPause);
  EXPECT_EQ(parts[1].espeakVoice, "en-us+f2");
  EXPECT_EQ(parts[1].text, "Windows");
  EXPECT_EQ(parts[2].text, "shang4 wang3, hao3 ma5?");
  EXPECT_TRUE(parts[2].endsInPause);
  EXPECT_EQ(readingPreview("我用Windows上网，好吗？", mandarin()), "wo3 yong4 en:Windows shang4 wang3 hao3 ma5");
}

TEST(SpeechPlan, EnglishVoiceKeepsTheVariant) {
  EXPECT_EQ(englishVoiceFor("cmn-latn-pinyin+m3"), "en-us+m3");
  EXPECT_EQ(englishVoiceFor("cmn-latn-pinyin+zac"), "en-us+zac");
  EXPECT_EQ(englishVoiceFor("cmn"), "en-us");
}

TEST(SpeechPlan, CantoneseGetsJyutpingAndEnglishTheTextAsItIs) {
  const ReadingRequest cantonese{.espeakVoice = "yue+f2", .language = "yue", .numbers = {}};
  const auto parts = planSpeech("价格是12.5元，我用Windows。", cantonese);
  ASSERT_EQ(parts.size(), 2U);
  EXPECT_EQ(parts[0].espeakVoice, "yue-Latn-jyutping+f2");
  // 五 ng5 as phonemes: eSpeak's Jyutping voice drops a syllabic nasal's tone.
  EXPECT_EQ(parts[0].text, "gaa3 gaak3 si6 sap6 ji6 dim2 [[N-5]] jyun4, ngo5 jung6");
  EXPECT_TRUE(parts[0].phonemes);
  EXPECT_EQ(parts[1].espeakVoice, "en-us+f2");
  EXPECT_EQ(parts[1].text, "Windows.");
  EXPECT_FALSE(parts[1].phonemes);
  const ReadingRequest english{.espeakVoice = "en-us+m1", .language = "en-us", .numbers = {}};
  ASSERT_EQ(planSpeech("It costs 12.5", english).size(), 1U);
  EXPECT_EQ(planSpeech("It costs 12.5", english)[0].text, "It costs 12.5");
  EXPECT_TRUE(planSpeech("  ", english).empty());
  EXPECT_TRUE(planSpeech("，。", mandarin()).empty());
}

TEST(SpeechPlan, JoinedPartsLoseTheSilenceBetweenThem) {
  const std::vector<SpeechPart> parts{{"a", "x", false}, {"b", "y", true}, {"c", "z", false}};
  // Each part: 1000 silent samples, 100 loud ones, 1000 silent.
  auto render = [](const SpeechPart&) {
    std::vector<std::int16_t> audio(2100, 0);
    std::fill(audio.begin() + 1000, audio.begin() + 1100, std::int16_t{8000});
    return audio;
  };
  const auto joined = renderParts(parts, 10000, render);
  // The gap is 400 samples at 10 kHz. First part: start kept, end cut 400
  // after the sound (1500); second: start cut to 400 before the sound, end
  // kept because it ends in a pause (1500); third: whole, after the pause.
  EXPECT_EQ(joined.size(), 1500U + 1500U + 2100U);
}

TEST(DictionaryPath, NamedInTheLoginOrTakenFromTheConfigFolder) {
  EXPECT_EQ(dictionaryPath("/tmp/my words.txt"), "/tmp/my words.txt");
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  EXPECT_EQ(dictionaryPath(""), "/cfg/vemora/dictionary.txt");
  setenv("XDG_CONFIG_HOME", "relative", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(dictionaryPath(""), "/home/someone/.config/vemora/dictionary.txt");
}

TEST(DictionaryStore, KeepsTheReportOfTheLastLoad) {
  const testing::TempDir dir;
  const auto path = dir.path() / "words.txt";
  std::ofstream(path) << "行长\txing2 zhang3\nbad line\n";
  DictionaryStore& store = DictionaryStore::instance();
  store.load(path.string());
  ASSERT_NE(store.current()->find("行长"), nullptr);
  EXPECT_EQ(store.report(), path.string() + ":2: no tab between the word and its reading\n");
  const auto kept = store.current();
  store.load((dir.path() / "missing.txt").string());
  EXPECT_EQ(store.current()->size(), 0U);
  EXPECT_EQ(store.report(), "");
  EXPECT_NE(kept->find("行长"), nullptr);  // a session holding the old one still reads with it
}

}  // namespace
}  // namespace vemora::speech::reading
