// Closing the window while a run is still rendering, with the real modules:
// the cache directory goes, "正在关闭请稍后" shows, the farewell is asked for,
// the exit routine ends the run's workers and the process exits with 0.

#include <QAbstractButton>
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "app/status_bar.h"
#include "platform/app_directories.h"
#include "platform/module_files.h"
#include "support/prompt_endpoint.h"
#include "support/temp_dir.h"

namespace vemora::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int closeWhileRendering() {
  testing::TempDir run;
  testing::TempDir modules;
  platform::setAppDirectoriesBase(run.path());
  platform::setModuleFolderBase(modules.path());
  int argc = 1;
  char name[] = "close-rendering-test";
  char* argv[] = {name, nullptr};
  QApplication qt(argc, argv);
  // Answers with no audio, which is skipped quickly.
  testing::PromptEndpoint endpoint("no audio here", "text/plain");
  const fs::path cache = platform::appDirectories().cache;

  int status = -1;
  std::string statusWhenClosed;
  bool renderingWhenClosed = false;
  {
    ApplicationSettings settings;
    settings.promptUrl = endpoint.url();
    Application application(settings);
    QTimer watch;
    QObject::connect(&application, &Application::opened, &application, [&] {
      MainWindow* window = application.window();
      std::string text;
      for (int i = 1; i <= 300; ++i) text += "这是第" + std::to_string(i) + "句话，它还没有读完。";
      window->findChild<QPlainTextEdit*>(QStringLiteral("编辑框1"))->setPlainText(QString::fromStdString(text));
      window->findChild<QAbstractButton*>(QStringLiteral("超级按钮1"))->click();
      // Close once the first sentence file is there: the rest is still
      // being rendered.
      watch.setInterval(5);
      QObject::connect(&watch, &QTimer::timeout, [&, window] {
        if (!fs::exists(cache / "1")) return;
        watch.stop();
        renderingWhenClosed = !fs::exists(cache / "300");
        window->close();
        statusWhenClosed = window->findChild<TwoPartStatusBar*>(QStringLiteral("状态条1"))->partText(0).toStdString();
      });
      watch.start();
    });
    status = application.run();
  }  // the exit routine

  const std::vector<std::string> prompts = endpoint.texts();
  const bool ok = status == 0 && renderingWhenClosed && statusWhenClosed == "正在关闭请稍后" && !fs::exists(cache) &&
                  prompts.size() == 2 && prompts[1] == "期待你的再次使用。";
  std::fprintf(stderr, "status=%d rendering=%d text=%s cache=%d prompts=%zu\n", status, renderingWhenClosed,
               statusWhenClosed.c_str(), fs::exists(cache) ? 1 : 0, prompts.size());
  return ok ? 0 : 3;
}

TEST(ClosingWhileRendering, TheCacheGoesTheFarewellIsAskedForAndTheProcessExitsWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(closeWhileRendering()), ::testing::ExitedWithCode(0),
              "status=0 rendering=1 text=正在关闭请稍后 cache=0 prompts=2");
}

}  // namespace
}  // namespace vemora::app
