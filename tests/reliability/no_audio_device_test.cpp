// No audio device (SDL is given a driver that does not exist) with the real
// modules: the run still renders, caches and saves, and the user is told
// that nothing can be heard instead of watching a silent window.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "run/playback_worker.h"
#include "run/run_controller.h"
#include "scripted_window.h"
#include "speech/application_id.h"
#include "speech/speech_engine.h"
#include "run/synthesis_worker.h"
#include "support/temp_dir.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using Option = WindowControls::Option;

TEST(NoAudioDevice, TheRunIsSavedAndTheUserToldNothingCanBeHeard) {
  testing::TempDir dir;
  SpeechEngine engine;  // its player's Init finds no device
  AudioPlayer player;
  ASSERT_EQ(engine.Login(ApplicationId()), 0);
  testing::ScriptedWindow window;
  const fs::path audio = dir / "音频";
  auto controller = std::make_unique<RunController>(RunController::Services{
      .engine = engine,
      .sentencePlayer = player,
      .controls = window,
      .cacheDirectory = dir / "缓存" / "1",
      .audioDirectory = audio,
      .timeText = [] { return std::string("无声"); },
      .chooseSavePath = [](const fs::path&) { return fs::path(); },
  });
  window.setOption(Option::doNotSave, false);
  window.setOption(Option::automaticName, true);
  window.setText("你好。今天天气很好。");

  controller->playSave();
  ASSERT_TRUE(window.pumpUntil([&] { return controller->idle(); }, std::chrono::seconds(120)));

  const std::vector<std::string> statuses = window.statuses();
  EXPECT_NE(std::find(statuses.begin(), statuses.end(), kNothingHeardText), statuses.end())
      << "the user is told nothing can be heard";
  const fs::path saved = audio / "无声.wav";
  ASSERT_TRUE(fs::exists(saved));
  EXPECT_GT(fs::file_size(saved), 16000u) << "the speech is saved all the same";
  EXPECT_EQ(controller->state().savedPath.get(), saved);
  testing::expectControlsBack(window);
  controller->shutdown();
}

}  // namespace
}  // namespace vemora
