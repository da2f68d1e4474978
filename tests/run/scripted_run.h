#pragma once
// A whole run against the recording stand-ins of both modules and the
// scripted window, with the test's thread as the GUI thread. The test
// program registers FakeModulesEnvironment itself.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fake_module_folder.h"
#include "run/run_controller.h"
#include "scripted_window.h"
#include "speech/speech_engine.h"
#include "speech/wav.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vemora::testing {

inline FakeModules& fakes() { return *FakeModulesEnvironment::fakes; }

inline std::string wavOf(const std::string& pcm) {
  const std::vector<std::byte> image = ToWav(std::as_bytes(std::span(pcm.data(), pcm.size())));
  return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

class ScriptedRunTest : public ::testing::Test {
 protected:
  static constexpr const char* kTimeText = "2017年11月22日9时48分13秒";

  void SetUp() override {
    fakes().speechReset();
    fakes().audioReset();
    fakes().setActivePolls(2);
    controller_ = std::make_unique<RunController>(RunController::Services{
        .engine = engine_,
        .sentencePlayer = player_,
        .controls = window_,
        .cacheDirectory = cache_,
        .audioDirectory = audio_,
        .timeText = [] { return std::string(kTimeText); },
        .chooseSavePath = [this](const std::filesystem::path& suggested) {
          return window_.runSaveDialog(dir_.path(), suggested);
        },
    });
  }
  void TearDown() override { controller_->shutdown(); }

  // One sentence's audio: `bytes` bytes all equal to `value`.
  static std::string queueSentence(char value, std::size_t bytes) {
    std::string pcm(bytes, value);
    fakes().addAudio(pcm.data(), static_cast<unsigned>(pcm.size()), TTS_AUDIO_DONE, 0);
    return pcm;
  }
  // Several sentences in order; their audio back to back.
  static std::string queueSentences(std::initializer_list<std::pair<char, std::size_t>> sentences) {
    std::string pcm;
    for (const auto& [value, bytes] : sentences) pcm += queueSentence(value, bytes);
    return pcm;
  }
  // Byte strings compared without printing them whole.
  static ::testing::AssertionResult sameBytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes against " << expected.size()
                                         << " expected, first difference at byte " << at;
  }
  void expectControlsBack() { testing::expectControlsBack(window_); }
  // No temporary file is left beside a save target in the test folder.
  void expectNoPartFile() {
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    }
  }
  bool waitIdle(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    return window_.pumpUntil([&] { return controller_->idle(); }, limit);
  }

  TempDir dir_;
  const std::filesystem::path cache_ = dir_ / "缓存" / "7";
  const std::filesystem::path audio_ = dir_ / "音频";
  const std::filesystem::path automaticFile_ = audio_ / (std::string(kTimeText) + ".wav");
  SpeechEngine engine_;
  AudioPlayer player_;
  ScriptedWindow window_;
  std::unique_ptr<RunController> controller_;  // last: goes first
};

}  // namespace vemora::testing
