#pragma once
// What both whole-run fixtures share: SDL's disk driver reopened onto a
// recording of this test's own, the shown window, and the run controller's
// transport as the user drives it. A fixture makes controller_ in its SetUp,
// after this SetUp, with the reveal it wants to see.

#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/image_button.h"
#include "app/main_window.h"
#include "app/run_wiring.h"
#include "heard_audio.h"
#include "signal_tools.h"
#include "support/temp_dir.h"
#include "test_environment.h"

namespace vemora::app {

class WindowRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioPlayer& output = testing::RunEnvironment::engine().player;
    output.Free();
    ::setenv("SDL_DISKAUDIOFILE", recording_.c_str(), 1);
    ASSERT_NE(output.Init(), 0) << "the disk driver opens";
    window_ = std::make_unique<MainWindow>();
    window_->show();
  }
  void TearDown() override {
    controller_->shutdown();
    controller_.reset();
    window_.reset();
  }

  void click(int button) { window_->imageButton(button)->click(); }
  bool waitIdle() {
    return QTest::qWaitFor([&] { return controller_->idle(); }, 120000);
  }
  // The sentence as the window's current settings render it.
  std::vector<std::byte> render(const std::string& sentence) {
    return testing::renderAsWindowWould(*window_, sentence);
  }
  // Closes the device and returns the left channel of what it played.
  std::vector<float> heard() {
    testing::RunEnvironment::engine().player.Free();
    return testing::leftChannel(testing::readBytes(recording_));
  }
  std::uintmax_t recordedBytes() {
    std::error_code ec;
    const auto size = std::filesystem::file_size(recording_, ec);
    return ec ? 0 : size;
  }
  std::uint64_t streamPosition() {
    const AudioStream stream = controller_->state().currentStream.load();
    const std::uint64_t position = testing::RunEnvironment::sentencePlayer().GetPosition(stream);
    return stream == 0 || position == AUDIO_BAD_POSITION ? 0 : position;
  }

  testing::TempDir dir_;
  const std::filesystem::path recording_ = dir_ / "heard.raw";
  std::unique_ptr<MainWindow> window_;
  std::unique_ptr<RunController> controller_;
};

}  // namespace vemora::app
