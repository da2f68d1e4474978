// SpeechRenderer against the recording stand-in of the speech module: every
// way a sentence can fail comes back as a value with the library's reason.
// The stand-ins are put in place by speech_engine_test.cpp's environment.
#include "speech/speech_renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "fake_module_folder.h"
#include "vemora_speech.h"

namespace vemora {
namespace {

testing::FakeModules& fakes() { return *testing::FakeModulesEnvironment::fakes; }

void addAudio(const std::string& bytes, int status, int errorCode = 0) {
  fakes().addAudio(bytes.data(), static_cast<unsigned>(bytes.size()), status, errorCode);
}

std::string text(const std::vector<std::byte>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool logged(const std::string& call) { return std::string(fakes().speechLog()).find(call) != std::string::npos; }

struct RenderCase {
  const char* name;
  std::function<void(SpeechRenderer&)> script;  // sets up the stand-in (and the renderer)
  int errorCode;
  std::string audio;
  bool textPut;
  bool sessionEnded;
  friend void PrintTo(const RenderCase& c, std::ostream* os) { *os << c.name; }
};

class SpeechRendererTest : public ::testing::TestWithParam<RenderCase> {
 protected:
  void SetUp() override { fakes().speechReset(); }
};

TEST_P(SpeechRendererTest, ReportsTheOutcomeWithTheLibrarysReason) {
  const RenderCase& c = GetParam();
  SpeechRenderer renderer;
  c.script(renderer);
  const RenderedSentence rendered = renderer.RenderSentence("你好。", {.textEncoding = "UTF8"});
  EXPECT_EQ(rendered.errorCode, c.errorCode);
  EXPECT_EQ(rendered.ok(), c.errorCode == 0);
  // The stand-in's message names the code, so the reason is shown to come from it.
  EXPECT_EQ(rendered.reason, c.errorCode == 0 ? "" : "fake error " + std::to_string(c.errorCode));
  EXPECT_EQ(text(rendered.audio), c.audio);
  EXPECT_EQ(logged("TtsTextPut"), c.textPut) << fakes().speechLog();
  EXPECT_EQ(logged("TtsSessionEnd session=fake-session-1 hints=正常关闭"), c.sessionEnded) << fakes().speechLog();
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, SpeechRendererTest,
    ::testing::Values(RenderCase{"Spoken",
                                 [](SpeechRenderer&) {
                                   addAudio("ab", TTS_AUDIO_MORE);
                                   addAudio("cd", TTS_AUDIO_DONE);
                                 },
                                 0, "abcd", true, true},
                      RenderCase{"SessionCannotOpen", [](SpeechRenderer&) { fakes().setSessionId(nullptr); },
                                 TTS_ERROR_INVALID_PARAMS, "", false, false},
                      RenderCase{"SessionWithEmptyIdentifier", [](SpeechRenderer&) { fakes().setSessionId(""); },
                                 TTS_ERROR_INTERNAL, "", false, false},
                      RenderCase{"TextRefused",
                                 [](SpeechRenderer&) { fakes().setResult("TtsTextPut", TTS_ERROR_NO_TEXT); },
                                 TTS_ERROR_NO_TEXT, "", true, true},
                      RenderCase{"AudioStopsWithAnError",
                                 [](SpeechRenderer&) {
                                   addAudio("ab", TTS_AUDIO_MORE);
                                   addAudio("", TTS_AUDIO_MORE, TTS_ERROR_ENGINE);
                                   addAudio("cd", TTS_AUDIO_DONE);
                                 },
                                 TTS_ERROR_ENGINE, "ab", true, true},
                      RenderCase{"AbortedBeforehand", [](SpeechRenderer& renderer) { renderer.Abort(); },
                                 TTS_ERROR_ABORTED, "", false, true},
                      RenderCase{"AbortCleared",
                                 [](SpeechRenderer& renderer) {
                                   renderer.Abort();
                                   renderer.ClearAbort();
                                   addAudio("ab", TTS_AUDIO_DONE);
                                 },
                                 0, "ab", true, true}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(SpeechRendererLoginTest, ReturnsTheLibrarysCodeAndLogsOutOnlyAfterLogin) {
  fakes().speechReset();
  {
    SpeechRenderer renderer;
    fakes().setResult("TtsLogin", TTS_ERROR_ENGINE);
    EXPECT_EQ(renderer.Login(), TTS_ERROR_ENGINE);
    EXPECT_EQ(SpeechRenderer::ErrorMessage(TTS_ERROR_ENGINE), "fake error 10004");
  }
  EXPECT_TRUE(logged("TtsLogin user= password= params=appid=b83f2e9d\n"));
  EXPECT_TRUE(logged("TtsLogout"));
  fakes().speechReset();
  { SpeechRenderer renderer; }
  EXPECT_FALSE(logged("TtsLogout"));
}

}  // namespace
}  // namespace vemora
