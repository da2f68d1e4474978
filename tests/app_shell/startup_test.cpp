// Start-up and shutdown against the recording stand-ins of both modules: the
// order of the module-file steps and of the long-lived objects, the creation
// and close-request handlers, and the exit routine's order.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "app/status_bar.h"
#include "fake_module_folder.h"
#include "platform/app_directories.h"
#include "platform/module_files.h"
#include "support/message_boxes.h"
#include "support/prompt_targets.h"
#include "support/temp_dir.h"

namespace vemora::app {
namespace {

namespace fs = std::filesystem;
using testing::FakeModulesEnvironment;
using namespace std::chrono_literals;

// The run directory and the QApplication of this test program, made before
// the first module call.
class ShellEnvironment : public ::testing::Environment {
 public:
  // Points the app directories at a fresh temporary run directory before the QApplication exists,
  // so no module call can see the real ones. The argc and argv are static because QApplication
  // needs them to stay valid for its whole lifetime.
  void SetUp() override {
    run = std::make_unique<testing::TempDir>();
    ASSERT_TRUE(platform::setAppDirectoriesBase(run->path()));
    static int argc = 1;
    static char name[] = "startup-test";
    static char* argv[] = {name, nullptr};
    qt = std::make_unique<QApplication>(argc, argv);
  }
  // Tears down in the reverse order of SetUp, so the QApplication is gone before its run directory
  // is deleted.
  void TearDown() override {
    qt.reset();
    run.reset();
  }
  // Static so that tests can reach the run directory as ShellEnvironment::run.
  static inline std::unique_ptr<testing::TempDir> run;
  static inline std::unique_ptr<QApplication> qt;
};

const auto* const kFakes = ::testing::AddGlobalTestEnvironment(new FakeModulesEnvironment);
const auto* const kShell = ::testing::AddGlobalTestEnvironment(new ShellEnvironment);

// Only valid after FakeModulesEnvironment has been set up, which is before any test runs.
testing::FakeModules& fakes() { return *FakeModulesEnvironment::fakes; }

// Counts overlapping matches, since the search resumes one character past each hit. For example,
// "aa" occurs twice in "aaa".
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Each module-file step with the number of Audio_Init calls made before it.
struct Step {
  // The module file named by the step.
  std::string file;
  // How many "Audio_Init" lines the audio log held when the step ran.
  int initsBefore;
  bool operator==(const Step&) const = default;
};
// A global, because the step observer is a plain function with no captures. StartupTest::SetUp
// clears it.
std::vector<Step> g_steps;

// The ModuleInstall argument is ignored; only the file name and the Init count so far are kept.
void recordStep(std::string_view file, platform::ModuleInstall) {
  g_steps.push_back({std::string(file), count(fakes().audioLog(), "Audio_Init")});
}

ApplicationSettings quickSettings() {
  ApplicationSettings settings;
  settings.applicationId = "test-app-id";
  // The expected request lines kGreetingRequest and kFarewellRequest are built on this same URL,
  // so the two must change together.
  settings.promptUrl = "http://127.0.0.1:8719";
  settings.promptLimits.poll = 1ms;
  return settings;
}

class StartupTest : public ::testing::Test {
 protected:
  // Both logs start empty for each test, so every count and search in it sees only that test's
  // calls.
  void SetUp() override {
    fakes().audioReset();
    fakes().speechReset();
    g_steps.clear();
  }
};

TEST_F(StartupTest, ObjectsAreMadeInOrderAndTheExitRoutineEndsThemInOrder) {
  // The observer is set only around construction, so g_steps holds just the start-up steps and not
  // those of later tests.
  platform::setModuleStepObserver(&recordStep);
  auto application = std::make_unique<Application>(quickSettings());
  platform::setModuleStepObserver(nullptr);

  // Sentence player, then the engine's player and the engine itself (its
  // synthesis helper first, then the library), whose Init is the first call
  // into the audio module, then the prompt player.
  const std::vector<Step> expected = {{"libvemora-audio.so", 0},
                                      {"libvemora-audio.so", 0},
                                      {"vemora-synth", 0},
                                      {"libvemora-speech.so", 0},
                                      {"libvemora-audio.so", 1}};
  EXPECT_EQ(g_steps, expected);
  // Exactly one Init at this point: the speech engine's, the only one made during construction.
  EXPECT_EQ(std::string(fakes().audioLog()), "Audio_Init device=-1 freq=44100 flags=0 window=(null) clsid=(null)\n");
  // Construction leaves the working directory set to the run directory.
  EXPECT_EQ(fs::current_path(), ShellEnvironment::run->path());

  struct ExitStep {
    std::string name;
    bool audioFreed;
    bool loggedOut;
    bool operator==(const ExitStep&) const = default;
  };
  std::vector<ExitStep> exitSteps;
  // For each exit step, records whether Audio_Free and TtsLogout have each appeared exactly once
  // by then. This shows where in the order the audio output is closed and the engine logs out.
  auto observe = [&exitSteps](std::string_view name) {
    exitSteps.push_back({std::string(name), count(fakes().audioLog(), "Audio_Free") == 1,
                         count(fakes().speechLog(), "TtsLogout") == 1});
  };
  application->setWorkerShutdown([&] { observe("worker shutdown"); });
  application->setExitObserver(observe);
  // Destroying the Application runs the exit routine, which calls both hooks above.
  application.reset();

  const std::vector<ExitStep> expectedExit = {
      {"worker shutdown", false, false},       {"workers ended", false, false},
      {"audio output closed", true, false},    {"sentence player destroyed", true, false},
      {"speech engine destroyed", true, true}, {"prompt player destroyed", true, true},
  };
  // Sizes are checked separately and the loop stops at the shorter list, so a missing or extra
  // step gives a failure instead of an out-of-range index.
  EXPECT_EQ(exitSteps.size(), expectedExit.size());
  for (size_t i = 0; i < std::min(exitSteps.size(), expectedExit.size()); ++i) {
    EXPECT_EQ(exitSteps[i].name, expectedExit[i].name) << i;
    EXPECT_EQ(exitSteps[i].audioFreed, expectedExit[i].audioFreed) << exitSteps[i].name;
    EXPECT_EQ(exitSteps[i].loggedOut, expectedExit[i].loggedOut) << exitSteps[i].name;
  }
}

// Copies that were killed leave their cache directories behind, each with
// its lock file nobody holds now; start-up removes those and leaves a live
// copy's folder (its lock held) alone.
TEST_F(StartupTest, StartUpRemovesTheCacheDirectoriesOfCopiesThatDiedOnly) {
  // The parent holds one numbered cache folder per running copy, this process's own among them.
  const fs::path cacheRoot = platform::appDirectories().cache.parent_path();
  const fs::path dead = cacheRoot / "4000001";
  const fs::path live = cacheRoot / "4000002";
  for (const fs::path& folder : {dead, live}) {
    fs::create_directories(folder);
    std::ofstream(folder / platform::kCacheLockName).flush();
    std::ofstream(folder / "1") << "sentence";
  }
  // Holding an exclusive lock on the lock file plays the part of a live copy. flock works on a
  // read-only descriptor.
  const int liveLock = ::open((live / platform::kCacheLockName).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(liveLock, LOCK_EX | LOCK_NB), 0);

  { const Application application(quickSettings()); }
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(live / "1"));
  ::close(liveLock);
  fs::remove_all(live);
}

// Returns a placeholder when the bar is missing, so the comparison fails readably instead of
// dereferencing null.
std::string statusText(MainWindow& window) {
  auto* bar = window.findChild<TwoPartStatusBar*>(QStringLiteral("状态条1"));
  return bar ? bar->partText(0).toStdString() : "(no status bar)";
}

const std::string kGreetingRequest = "Audio_StreamCreateURL url=http://127.0.0.1:8719" + testing::kGreetingTarget;
const std::string kFarewellRequest = "Audio_StreamCreateURL url=http://127.0.0.1:8719" + testing::kFarewellTarget;

TEST_F(StartupTest, OpeningLogsInAndGreetsAndClosingDeletesTheCacheShowsClosingAndSaysFarewell) {
  Application application(quickSettings());
  const fs::path cache = platform::appDirectories().cache;
  // A nested folder and file show that closing removes the cache recursively.
  fs::create_directories(cache / "sub");
  std::ofstream(cache / "1") << "sentence";
  std::ofstream(cache / "sub" / "x") << "x";

  bool visibleOnceOpen = false;
  std::string logOnceOpen;
  std::string speechOnceOpen;
  std::string statusOnceOpen;
  // Once open, from the event loop.
  QObject::connect(
      &application, &Application::opened, &application,
      [&] {
        MainWindow* window = application.window();
        visibleOnceOpen = window->isVisible();
        logOnceOpen = fakes().audioLog();
        speechOnceOpen = fakes().speechLog();
        statusOnceOpen = statusText(*window);
        // Closing the window runs the close-request handler; run() returns once the exit steps are
        // done.
        window->close();
      },
      Qt::QueuedConnection);
  EXPECT_EQ(application.run(), 0);

  EXPECT_TRUE(visibleOnceOpen);
  EXPECT_NE(speechOnceOpen.find("TtsLogin user= password= params=appid=test-app-id\n"), std::string::npos)
      << speechOnceOpen;
  EXPECT_EQ(statusOnceOpen, "");
  // The greeting, with its own Init, had played by the time input was taken.
  EXPECT_NE(logOnceOpen.find(kGreetingRequest), std::string::npos) << logOnceOpen;
  EXPECT_EQ(logOnceOpen.find(kFarewellRequest), std::string::npos);
  // Two Inits are expected: the one from construction and the one made to play the greeting.
  EXPECT_EQ(count(logOnceOpen, "Audio_Init"), 2);  // the engine's, then the greeting's
  EXPECT_EQ(count(logOnceOpen, "Audio_StreamFree"), 1);

  const std::string log = fakes().audioLog();
  // The log only grows between the snapshot and the end of run(), so whatever follows the snapshot
  // is what closing did.
  const std::string closing = log.substr(logOnceOpen.size());
  // Position 0 means closing begins with a fresh Init before it asks for the farewell.
  EXPECT_EQ(closing.find("Audio_Init"), 0u) << closing;  // Init before the farewell too
  EXPECT_NE(closing.find(kFarewellRequest), std::string::npos) << closing;
  EXPECT_NE(closing.find("Audio_StreamFree"), std::string::npos);
  EXPECT_FALSE(fs::exists(cache));
  EXPECT_EQ(statusText(*application.window()), "正在关闭请稍后");
}

TEST_F(StartupTest, AFailedLoginIsShownWithTheLibrarysReasonAndPlaySaveSaysSoInsteadOfRunning) {
  fakes().setResult("TtsLogin", 10001);
  Application application(quickSettings());
  std::string status;
  std::string message;
  std::string statusAfterPlay;
  QTimer boxWatch;
  boxWatch.setInterval(5);
  // The message box is modal, so click() does not return while it is open. The timer, started
  // before the click, fires inside the box's own loop and accepts it, which lets the click return.
  QObject::connect(&boxWatch, &QTimer::timeout, [&] {
    testing::forEachVisibleMessageBox([&](QMessageBox* box) {
      message = box->text().toStdString();
      box->accept();
    });
  });
  QObject::connect(
      &application, &Application::opened, &application,
      [&] {
        MainWindow* window = application.window();
        status = statusText(*window);
        boxWatch.start();
        fakes().audioReset();
        window->findChild<QAbstractButton*>(QStringLiteral("超级按钮1"))->click();
        statusAfterPlay = statusText(*window);
        window->close();
      },
      Qt::QueuedConnection);
  EXPECT_EQ(application.run(), 0);
  EXPECT_EQ(status, "语音引擎登录失败：fake error 10001");
  EXPECT_EQ(application.engine().LoginResult(), 10001);
  // Play/save told the user and started no run.
  EXPECT_EQ(message, "语音引擎登录失败：fake error 10001");
  EXPECT_EQ(statusAfterPlay, status);
  // No synthesis session began and no sentence file appeared, so play/save stopped at the failed
  // login.
  EXPECT_EQ(count(fakes().speechLog(), "TtsSessionBegin"), 0);
  EXPECT_FALSE(fs::exists(platform::appDirectories().cache / "1"));
}

TEST_F(StartupTest, SkippedUserDictionaryLinesAreCountedInTheStatusBar) {
  struct Case {
    const char* report;
    std::string status;
  };
  // Reports with line numbers are counted one per line. A report about the whole file (too large,
  // or not a regular file) gives a different message without a count, and an empty report gives an
  // empty status.
  const Case cases[] = {
      {"", ""},
      {"/home/u/dictionary.txt:3: no reading\n", "用户词典有 1 行无法读取，已跳过"},
      {"d.txt:3: no reading\nd.txt:9: bad syllable \"xx9\"\n", "用户词典有 2 行无法读取，已跳过"},
      {"/home/u/dictionary.txt: larger than 1 MiB, not read\n", "用户词典无法读取，已跳过"},
      {"/tmp/fifo: not a regular file, not read", "用户词典无法读取，已跳过"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    fakes().speechReset();
    fakes().setDictionaryReport(c.report);
    // A fresh Application per case, so the dictionary report is read again at each start-up.
    Application application(quickSettings());
    std::string status;
    QObject::connect(
        &application, &Application::opened, &application,
        [&] {
          status = statusText(*application.window());
          application.window()->close();
        },
        Qt::QueuedConnection);
    EXPECT_EQ(application.run(), 0);
    EXPECT_EQ(status, c.status);
  }
}

// "Open with" starts the program with the file: it opens as Ctrl+O opens it,
// its text in the box and its name and encoding in the status bar.
TEST_F(StartupTest, AFileNamedOnTheCommandLineOpensInTheTextBox) {
  testing::TempDir folder;
  const fs::path file = folder / "打开方式.txt";
  std::ofstream(file) << "从命令行打开的文字。";
  struct Case {
    QStringList arguments;
    const char* file;
  };
  const QString path = QString::fromStdString(file.string());
  // With no argument the name is empty, and options such as --verbose are skipped. After "--",
  // even a name that starts with "-" is taken as the file.
  const Case cases[] = {
      {{"vemora"}, ""},
      {{"vemora", path}, "打开方式.txt"},
      {{"vemora", "--verbose", path}, "打开方式.txt"},
      {{"vemora", "--", "-x.txt"}, "-x.txt"},
  };
  for (const Case& c : cases) {
    // filename() of the result is compared, so a default, empty path gives "".
    EXPECT_EQ(TextFileArgument(c.arguments).filename().string(), c.file) << c.arguments.join(u' ').toStdString();
  }

  ApplicationSettings settings = quickSettings();
  settings.textFile = TextFileArgument({"vemora", path});
  Application application(settings);
  std::string text;
  std::string status;
  QObject::connect(
      &application, &Application::opened, &application,
      [&] {
        MainWindow* window = application.window();
        text = window->inputText();
        status = statusText(*window);
        window->close();
      },
      Qt::QueuedConnection);
  EXPECT_EQ(application.run(), 0);
  EXPECT_EQ(text, "从命令行打开的文字。");
  // Only containment is checked, because the status also carries the detected encoding.
  EXPECT_NE(status.find("打开方式.txt"), std::string::npos) << status;
}

}  // namespace
}  // namespace vemora::app
