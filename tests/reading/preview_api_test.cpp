// The reading preview and the user dictionary through the module's C
// interface, as vemora-say and the window use them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>

#include "reading/daily_cases.h"
#include "support/temp_dir.h"
#include "vemora_speech.h"

namespace {

const char* kXiaoyan = "voice_name=xiaoyan,rdn=,rcn=,text_encoding=UTF8";

std::string preview(const char* params, const char* text) {
  const char* line = TtsReadingPreview(params, text);
  return line ? line : "(null)";
}

TEST(ReadingPreview, PrintsTheSyllablesTheMandarinVoiceIsGiven) {
  for (const vemora::testing::DailyCase& c : vemora::testing::kDailyCases)
    EXPECT_EQ(preview(kXiaoyan, c.text), c.line) << c.text;
}

TEST(ReadingPreview, FollowsTheSessionsVoiceAndDigitSettings) {
  EXPECT_EQ(preview("voice_name=xiaoyan,rdn=2,rcn=1", "价格1024元"), "jia4 ge2 yi1 ling2 er4 si4 yuan2");
  EXPECT_EQ(preview("voice_name=xiaoyan,rdn=1", "电话110"), "dian4 hua4 yi4 bai3 yi1 shi2");
  EXPECT_EQ(preview("voice_name=dalong", "价格是12.5元"), "gaa3 gaak3 si6 sap6 ji6 dim2 ng5 jyun4");
  EXPECT_EQ(preview("voice_name=john", "It is 5 o'clock"), "It is 5 o'clock");
  EXPECT_EQ(preview(nullptr, nullptr), "");
}

// Each dialect voice previews the syllables as it says them: its own
// dialect's tones (eSpeak contours) and sounds.
TEST(ReadingPreview, EachDialectVoiceShowsItsOwnDialect) {
  EXPECT_EQ(preview("voice_name=xiaoqian", "你是成都人"), "ni214 si51 ceng35 du44 yin35");   // Shenyang
  EXPECT_EQ(preview("voice_name=xiaorong", "你是成都人"), "li51 si214 cen21 du55 ren21");    // Chengdu
  EXPECT_EQ(preview("voice_name=xiaokun", "你是成都人"), "ni55 shi214 cheng51 du35 ren51");  // Zhengzhou
  EXPECT_EQ(preview("voice_name=xiaoqiang", "你是成都人"), "li51 si21 cen35 du44 ren35");    // Changsha
}

// The Taiwan Mandarin voice reads Taiwan's standard readings where they
// differ; every other Mandarin voice reads the mainland's.
TEST(ReadingPreview, TheTaiwanVoiceReadsTaiwansStandardReadings) {
  struct Case {
    const char* text;
    const char* taiwan;
    const char* mainland;
  };
  for (const Case& c : {Case{"垃圾桶", "le4 se4 tong3", "la1 ji1 tong3"},
                        Case{"星期一", "xing1 qi2 yi1", "xing1 qi1 yi1"},
                        Case{"我和你", "wo3 han4 ni3", "wo3 he2 ni3"},
                        Case{"和平", "he2 ping2", "he2 ping2"},  // 和 inside a word stays he2
                        Case{"很危险", "hen3 wei2 xian3", "hen3 wei1 xian3"}}) {
    EXPECT_EQ(preview("voice_name=xiaolin", c.text), c.taiwan) << c.text;
    EXPECT_EQ(preview(kXiaoyan, c.text), c.mainland) << c.text;
    EXPECT_EQ(preview("voice_name=xiaofeng", c.text), c.mainland) << c.text;
  }
}

TEST(UserDictionaryAtLogin, OverridesReadingsAndReportsBadLines) {
  const vemora::testing::TempDir dir;
  const auto path = dir.path() / "dictionary.txt";
  std::ofstream(path) << "行长\txing2 zhang3\n"
                         "喵星人\tmiao1 xing1 ren2\n"
                         "坏行\n"
                         "好人\thao3\n";
  ASSERT_EQ(TtsLogin("", "", ("appid=test,dictionary=" + path.string()).c_str()), TTS_OK);
  EXPECT_EQ(preview(kXiaoyan, "银行行长"), "yin2 hang2 xing2 zhang3");
  EXPECT_EQ(preview(kXiaoyan, "我是喵星人"), "wo3 shi4 miao1 xing1 ren2");
  EXPECT_EQ(std::string(TtsDictionaryReport()), path.string() + ":3: no tab between the word and its reading\n" +
                                                    path.string() +
                                                    ":4: the reading has 1 syllable for 2 characters\n");

  // Logging in again reads the file again: without one, the built-in readings.
  ASSERT_EQ(TtsLogin("", "", ("appid=test,dictionary=" + (dir.path() / "none.txt").string()).c_str()), TTS_OK);
  EXPECT_EQ(preview(kXiaoyan, "银行行长"), "yin2 hang2 hang2 zhang3");
  EXPECT_EQ(std::string(TtsDictionaryReport()), "");
  TtsLogout();
}

// The dictionary's key and path are read by the rule of every parameter
// text: the blanks around them count for nothing.
TEST(UserDictionaryAtLogin, BlanksAroundTheKeyAndThePathAreIgnored) {
  const vemora::testing::TempDir dir;
  const auto path = dir.path() / "my words.txt";
  std::ofstream(path) << "行长\txing2 zhang3\n";
  ASSERT_EQ(TtsLogin("", "", ("appid=test, dictionary = " + path.string() + " ").c_str()), TTS_OK);
  EXPECT_EQ(std::string(TtsDictionaryReport()), "");
  EXPECT_EQ(preview(kXiaoyan, "银行行长"), "yin2 hang2 xing2 zhang3");
  TtsLogout();
}

// A FIFO named as the dictionary would hold the login until someone wrote
// to it: it is reported instead, and the login goes on.
TEST(UserDictionaryAtLogin, AFifoIsReportedNotWaitedFor) {
  const vemora::testing::TempDir dir;
  const auto fifo = dir.path() / "dictionary.txt";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string params = "appid=test,dictionary=" + fifo.string();
  auto login = std::async(std::launch::async, [&] { return TtsLogin("", "", params.c_str()); });
  if (login.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);  // lets the stuck login go on
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "the login waited for a writer to the dictionary";
  }
  EXPECT_EQ(login.get(), TTS_OK);
  EXPECT_EQ(std::string(TtsDictionaryReport()), fifo.string() + ": not a regular file, not read\n");
  EXPECT_EQ(preview(kXiaoyan, "银行行长"), "yin2 hang2 hang2 zhang3");
  TtsLogout();
}

}  // namespace
