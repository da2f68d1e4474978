// A module function that cannot be bound, met on a worker thread: the message
// box comes up on the GUI thread, and nothing hangs when the GUI thread is
// not serving (it waits for that very worker). Each case ends the process,
// so each runs as a death test.

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "app/fatal_message.h"
#include "fake_module_folder.h"
#include "support/message_boxes.h"
#include "platform/audio_library.h"

namespace vemora::app {
namespace {

using testing::FakeModulesEnvironment;

class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "fatal-report-test";
    static char* argv[] = {name, nullptr};
    qt = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { qt.reset(); }
  std::unique_ptr<QApplication> qt;
};

const auto* const kFakes = ::testing::AddGlobalTestEnvironment(new FakeModulesEnvironment);
const auto* const kQt = ::testing::AddGlobalTestEnvironment(new QtApplication);

// The stand-in audio module has no Audio_GetVolume.
void callMissingFunction() { platform::audio::Audio_GetVolume(); }

// Reads out and accepts the fatal message box once it shows.
void acceptTheBoxWhenItShows(QTimer& poll) {
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [] {
    testing::forEachVisibleMessageBox([](QMessageBox* box) {
      std::fprintf(stderr, "box on the GUI thread: %s\n", box->text().toStdString().c_str());
      std::fflush(stderr);
      box->accept();
    });
  });
  poll.start();
}

TEST(FatalReport, AWorkersMissingFunctionIsShownInABoxOnTheGuiThread) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installFatalMessageBox();
        QTimer poll;
        acceptTheBoxWhenItShows(poll);
        std::thread(callMissingFunction).detach();
        QApplication::exec();
        std::exit(0);  // not reached: the report ends the process
      },
      ::testing::ExitedWithCode(1), "box on the GUI thread: [^\n]*Audio_GetVolume[^\n]*libvemora-audio\\.so");
}

TEST(FatalReport, AReportAroundTheEndOfTheLoopDoesNotHang) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installFatalMessageBox();
        QTimer poll;
        acceptTheBoxWhenItShows(poll);
        // The worker reports while the loop runs or just after it has ended:
        // shown by the loop, shown when serving stops, or (once serving has
        // stopped) ended without a box; never left waiting.
        std::thread worker(callMissingFunction);
        QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
        worker.detach();
        QApplication::exec();
        stopServingFatalReports();
        std::this_thread::sleep_for(std::chrono::seconds(60));
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "Audio_GetVolume");
}

TEST(FatalReport, AWorkerThatTheGuiThreadWaitsForDoesNotHang) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installFatalMessageBox();
        // As the exit routine does before it awaits the workers.
        stopServingFatalReports();
        std::thread worker(callMissingFunction);
        worker.join();
        std::exit(0);  // not reached
      },
      ::testing::ExitedWithCode(1), "cannot find the function Audio_GetVolume in the module libvemora-audio\\.so");
}

TEST(FatalReport, TheGuiThreadsOwnMissingFunctionIsShownInABox) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        installFatalMessageBox();
        QTimer poll;
        acceptTheBoxWhenItShows(poll);
        QTimer::singleShot(0, callMissingFunction);
        QApplication::exec();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "box on the GUI thread: [^\n]*Audio_GetVolume");
}

}  // namespace
}  // namespace vemora::app
