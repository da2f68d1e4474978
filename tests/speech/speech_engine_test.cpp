// SpeechEngine against recording stand-ins of the speech and audio modules,
// placed in a private module folder before the first engine exists (an
// entry already there is used as it is).
#include "speech/speech_engine.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <ostream>
#include <string>
#include <vector>

#include "fake_module_folder.h"
#include "modules/module_images.h"
#include "platform/module_files.h"
#include "platform/module_names.h"
#include "speech/wav.h"
#include "support/session_text.h"
#include "support/temp_dir.h"
#include "vemora_speech.h"

namespace vemora {
namespace {
namespace fs = std::filesystem;

const std::string kWindowParameters = testing::sessionText();

const ::testing::Environment* const kFakeModules =
    ::testing::AddGlobalTestEnvironment(new testing::FakeModulesEnvironment);

class SpeechEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakes().speechReset();
    fakes().audioReset();
  }

  static testing::FakeModules& fakes() { return *testing::FakeModulesEnvironment::fakes; }
  static std::string speechLog() { return fakes().speechLog(); }
  static std::string audioLog() { return fakes().audioLog(); }
  static void addAudio(const std::string& bytes, int status, int errorCode = 0) {
    fakes().addAudio(bytes.data(), static_cast<unsigned>(bytes.size()), status, errorCode);
  }
  static std::string text(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
};

TEST_F(SpeechEngineTest, ConstructionInitialisesAudioAndLeavesTheInstalledModuleAlone) {
  {
    SpeechEngine engine;
    EXPECT_TRUE(engine.sessionId.empty());
    EXPECT_EQ(audioLog(), "Audio_Init device=-1 freq=44100 flags=0 window=(null) clsid=(null)\n");
  }
  // The fake (not the image the program carries) is still what is bound.
  EXPECT_EQ(speechLog(), "TtsLogout\n");
}

TEST_F(SpeechEngineTest, LoginPassesTheApplicationIdentifierAndItsResult) {
  fakes().setResult("TtsLogin", 10001);
  SpeechEngine engine;
  EXPECT_EQ(engine.Login("b83f2e9d"), 10001);
  EXPECT_EQ(speechLog(), "TtsLogin user= password= params=appid=b83f2e9d\n");
}

TEST_F(SpeechEngineTest, SessionBeginPassesTheParameterTextAndNoErrorLocation) {
  SpeechEngine engine;
  const std::string id =
      engine.SessionBegin({.voiceIndex = -1, .speed = "50", .volume = "50", .pitch = "50", .textEncoding = "GB2312"});
  EXPECT_EQ(id, "fake-session-1");
  EXPECT_EQ(engine.sessionId, "fake-session-1");
  EXPECT_EQ(speechLog(), std::string("TtsSessionBegin params=") + kWindowParameters + " errorCode=(null)\n");
}

TEST_F(SpeechEngineTest, SessionThatDoesNotBeginLeavesNothingToEnd) {
  fakes().setSessionId(nullptr);
  SpeechEngine engine;
  EXPECT_EQ(engine.SessionBegin({}), "");
  EXPECT_TRUE(engine.sessionId.empty());
  EXPECT_EQ(engine.SessionEnd(), 0);
  EXPECT_EQ(speechLog().find("TtsSessionEnd"), std::string::npos);
}

TEST_F(SpeechEngineTest, SynthesizePassesTheExactBytesToTheGivenSession) {
  SpeechEngine engine;
  engine.SessionBegin({});
  fakes().speechReset();
  addAudio("ab", TTS_AUDIO_DONE);

  // UTF-16 text carries zero bytes; all of them reach the library. The text
  // goes to the identifier passed in, the audio is fetched from the stored
  // session.
  const std::vector<std::byte> audio = engine.Synthesize("given-id", std::string("A\0B\0", 4));
  EXPECT_EQ(text(audio), "ab");
  EXPECT_EQ(speechLog(),
            "TtsTextPut session=given-id length=4 text=41004200 params=\n"
            "TtsAudioGet session=fake-session-1\n");
}

TEST_F(SpeechEngineTest, RefusedTextGivesNoAudioAndFetchesNothing) {
  SpeechEngine engine;
  engine.SessionBegin({});
  fakes().speechReset();
  fakes().setResult("TtsTextPut", TTS_ERROR_NO_SESSION);
  addAudio("ab", TTS_AUDIO_DONE);
  EXPECT_TRUE(engine.Synthesize(engine.sessionId, "甲。").empty());
  EXPECT_EQ(speechLog(), "TtsTextPut session=fake-session-1 length=6 text=e794b2e38082 params=\n");
}

struct Answer {
  std::string bytes;
  int status;
  int errorCode;
};

struct FetchCase {
  const char* label;
  std::vector<Answer> answers;
  std::string audio;
  size_t fetches;
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const FetchCase& c, std::ostream* os) { *os << c.label; }

class SynthesizeFetching : public SpeechEngineTest, public ::testing::WithParamInterface<FetchCase> {};

TEST_P(SynthesizeFetching, CollectsUntilDoneOrError) {
  const FetchCase& c = GetParam();
  SpeechEngine engine;
  engine.SessionBegin({});
  fakes().speechReset();
  for (const Answer& answer : c.answers) addAudio(answer.bytes, answer.status, answer.errorCode);

  EXPECT_EQ(text(engine.Synthesize(engine.sessionId, "x")), c.audio);
  const std::string log = speechLog();
  size_t fetches = 0;
  for (size_t at = log.find("TtsAudioGet"); at != std::string::npos; at = log.find("TtsAudioGet", at + 1)) ++fetches;
  EXPECT_EQ(fetches, c.fetches);
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, SynthesizeFetching,
    ::testing::Values(
        FetchCase{"piecesUntilDone",
                  {{"ab", TTS_AUDIO_MORE, 0},
                   {"", TTS_AUDIO_MORE, 0},
                   {std::string("c\0d", 3), TTS_AUDIO_MORE, 0},
                   {"ef", TTS_AUDIO_DONE, 0},
                   {"never", TTS_AUDIO_DONE, 0}},
                  std::string("abc\0def", 7),
                  4},
        FetchCase{
            "manyEmptyFetchesBeforeAudio",
            {{"", TTS_AUDIO_MORE, 0}, {"", TTS_AUDIO_MORE, 0}, {"", TTS_AUDIO_MORE, 0}, {"ab", TTS_AUDIO_DONE, 0}},
            "ab",
            4},
        FetchCase{"doneWithoutAudio", {{"", TTS_AUDIO_DONE, 0}}, "", 1},
        FetchCase{"errorKeepsWhatCameBefore",
                  {{"ab", TTS_AUDIO_MORE, 0}, {"", TTS_AUDIO_MORE, TTS_ERROR_ENGINE}, {"cd", TTS_AUDIO_DONE, 0}},
                  "ab",
                  2},
        FetchCase{"errorWithAPieceKeepsThePiece",
                  {{"ab", TTS_AUDIO_MORE, 0}, {"cd", TTS_AUDIO_MORE, TTS_ERROR_ENGINE}, {"ef", TTS_AUDIO_DONE, 0}},
                  "abcd",
                  2}),
    [](const auto& testInfo) { return std::string(testInfo.param.label); });

TEST_F(SpeechEngineTest, SessionEndHappensOnceWithTheHint) {
  fakes().setResult("TtsSessionEnd", 7);
  SpeechEngine engine;
  engine.SessionBegin({});
  fakes().speechReset();
  fakes().setResult("TtsSessionEnd", 7);
  EXPECT_EQ(engine.SessionEnd(), 7);
  EXPECT_TRUE(engine.sessionId.empty());
  EXPECT_EQ(engine.SessionEnd(), 0);
  EXPECT_EQ(speechLog(), "TtsSessionEnd session=fake-session-1 hints=正常关闭\n");
}

TEST_F(SpeechEngineTest, DestructionEndsTheOpenSessionThenLogsOut) {
  {
    SpeechEngine engine;
    engine.Login("b83f2e9d");
    engine.SessionBegin({});
  }
  const std::string log = speechLog();
  const std::string tail = "TtsSessionEnd session=fake-session-1 hints=正常关闭\nTtsLogout\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail) << log;
}

TEST_F(SpeechEngineTest, DestructionWithoutSessionOnlyLogsOut) {
  {
    SpeechEngine engine;
    engine.SessionBegin({});
    engine.SessionEnd();
    fakes().speechReset();
  }
  EXPECT_EQ(speechLog(), "TtsLogout\n");
}

TEST_F(SpeechEngineTest, SpeakRendersInTheChosenEncodingPlaysTheWavAndEndsTheSession) {
  fakes().setActivePolls(2);
  SpeechEngine engine;
  fakes().audioReset();
  fakes().setActivePolls(2);
  addAudio("ab", TTS_AUDIO_MORE);
  addAudio("cd", TTS_AUDIO_DONE);

  EXPECT_TRUE(engine.Speak("你好。", {.voiceIndex = 2, .textEncoding = "GB2312"}));

  // An error-code location is passed, so a failed session has its reason.
  EXPECT_EQ(speechLog(), "TtsSessionBegin params=" + SessionParameters({.voiceIndex = 2, .textEncoding = "GB2312"}) +
                             " errorCode=set\n"
                             "TtsTextPut session=fake-session-1 length=6 text=c4e3bac3a1a3 params=\n"
                             "TtsAudioGet session=fake-session-1\n"
                             "TtsAudioGet session=fake-session-1\n"
                             "TtsSessionEnd session=fake-session-1 hints=正常关闭\n");
  EXPECT_TRUE(engine.sessionId.empty());

  uint64_t length = 0;
  const void* played = fakes().lastStreamData(&length);
  const std::vector<std::byte> expected =
      ToWav(std::vector<std::byte>{std::byte{'a'}, std::byte{'b'}, std::byte{'c'}, std::byte{'d'}});
  ASSERT_EQ(length, expected.size());
  EXPECT_EQ(std::memcmp(played, expected.data(), expected.size()), 0);
  EXPECT_EQ(audioLog(),
            "Audio_StreamCreateFile mem=1 offset=0 length=48 flags=0\n"
            "Audio_ChannelPlay stream=1 restart=1\n"
            "Audio_ChannelIsActive stream=1\n"
            "Audio_ChannelIsActive stream=1\n"
            "Audio_ChannelIsActive stream=1\n"
            "Audio_StreamFree stream=1\n");
}

TEST_F(SpeechEngineTest, SpeakFallsBackToUtf8WhenTheEncodingLacksACharacter) {
  SpeechEngine engine;
  addAudio("ab", TTS_AUDIO_DONE);
  EXPECT_TRUE(engine.Speak("这", {.textEncoding = "BIG5"}));
  const std::string log = speechLog();
  EXPECT_NE(log.find(",text_encoding=UTF8,"), std::string::npos) << log;
  EXPECT_NE(log.find("length=3 text=e8bf99 "), std::string::npos) << log;
}

TEST_F(SpeechEngineTest, SpeakWithoutAudioPlaysNothingAndStillEndsTheSession) {
  SpeechEngine engine;
  fakes().audioReset();
  fakes().setResult("TtsTextPut", TTS_ERROR_NO_TEXT);
  EXPECT_FALSE(engine.Speak("甲。"));
  EXPECT_EQ(audioLog(), "");
  EXPECT_NE(speechLog().find("TtsSessionEnd session=fake-session-1"), std::string::npos);
}

}  // namespace
}  // namespace vemora
