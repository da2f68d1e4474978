#include "test_environment.h"

#include <signal.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/app_directories.h"
#include "speech/application_id.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {

// dbus-daemon --session on a socket of its own, ended with the program:
// setpriv has it sent SIGTERM when the test program ends, however it ends.
class PrivateBus {
 public:
  PrivateBus()
      : daemon_("setpriv", {"--pdeathsig", "TERM", "--", "dbus-daemon", "--session", "--nofork", "--print-address=1"}) {
    const std::optional<std::string> line = daemon_.readLine();
    if (!line || line->empty()) throw std::runtime_error("no dbus-daemon address: " + daemon_.errorText());
    address_ = *line;
    while (!address_.empty() && address_.back() == '\r') address_.pop_back();
  }
  ~PrivateBus() {
    daemon_.signal(SIGTERM);
    daemon_.wait();
  }
  const std::string& address() const { return address_; }

 private:
  ChildProcess daemon_;
  std::string address_;
};

struct Shared {
  TempDir base;
  std::unique_ptr<PrivateBus> bus;
  std::unique_ptr<QApplication> application;
  std::unique_ptr<AudioPlayer> sentencePlayer;
  std::unique_ptr<SpeechEngine> engine;
};
Shared* g_shared = nullptr;

class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_shared = new Shared;
    g_shared->bus = std::make_unique<PrivateBus>();
    ::setenv("DBUS_SESSION_BUS_ADDRESS", g_shared->bus->address().c_str(), 1);
    ASSERT_TRUE(platform::setAppDirectoriesBase(g_shared->base.path()));
    ::setenv("SDL_DISKAUDIOFILE", (g_shared->base / "start.raw").c_str(), 1);
    static int argc = 1;
    static char name[] = "run-window-test";
    static char* argv[] = {name, nullptr};
    g_shared->application = std::make_unique<QApplication>(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    g_shared->sentencePlayer = std::make_unique<AudioPlayer>();
    g_shared->engine = std::make_unique<SpeechEngine>();
    ASSERT_EQ(g_shared->engine->Login(ApplicationId()), 0);
  }
  void TearDown() override {
    g_shared->engine->player.Free();
    g_shared->sentencePlayer.reset();
    g_shared->engine.reset();
    g_shared->application.reset();
    delete g_shared;
    g_shared = nullptr;
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

SpeechEngine& RunEnvironment::engine() { return *g_shared->engine; }
AudioPlayer& RunEnvironment::sentencePlayer() { return *g_shared->sentencePlayer; }
const std::string& RunEnvironment::busAddress() { return g_shared->bus->address(); }

}  // namespace vemora::testing
