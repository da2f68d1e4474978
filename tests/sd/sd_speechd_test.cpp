// End to end: a private Speech Dispatcher, started by the test with its own
// configuration, module folder and socket under a temporary folder (and no
// autospawn of another), speaks a Chinese sentence with "12.5%" through
// sd_vemora for spd-say. The audio comes out through ALSA's file plugin,
// set up in a private HOME, or through the module's own SDL disk output.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {

namespace fs = std::filesystem;
constexpr auto kBound = std::chrono::seconds(120);

double rms(const std::string& raw) {
  const std::size_t count = raw.size() / 2;
  if (count == 0) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::int16_t sample = 0;
    std::memcpy(&sample, raw.data() + 2 * i, 2);
    sum += static_cast<double>(sample) * sample;
  }
  return std::sqrt(sum / static_cast<double>(count));
}

class PrivateSpeechDispatcher : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"/usr/bin/speech-dispatcher", "/usr/bin/spd-say"}) {
      ASSERT_TRUE(fs::exists(tool)) << tool << " is missing: scripts/setup installs speech-dispatcher";
    }
    for (const char* sub : {"home/.config/speech-dispatcher/modules", "conf/modules", "modules", "log", "run"}) {
      fs::create_directories(dir_ / sub);
    }
    ::chmod((dir_ / "run").c_str(), 0700);
    fs::create_symlink(VEMORA_SD_MODULE, dir_ / "modules" / "sd_vemora");
    socket_ = dir_ / "run" / "speechd.sock";
    environment_ = {
        {"HOME", (dir_ / "home").string()},
        {"XDG_CONFIG_HOME", (dir_ / "home" / ".config").string()},
        {"XDG_RUNTIME_DIR", (dir_ / "run").string()},
        {"SPEECHD_ADDRESS", "unix_socket:" + socket_.string()},
    };
  }

  void TearDown() override {
    if (server_) {
      server_->signal(SIGTERM);
      const auto status = server_->wait(kBound);
      EXPECT_TRUE(status.has_value()) << "the private speech-dispatcher did not stop";
    }
  }

  // Writes the configuration (into -C's folder and into the private HOME,
  // whichever the server reads) and starts the server.
  void startServer(const std::string& audioLines, const std::string& moduleConfig) {
    const std::string config =
        "LogLevel 5\nLogDir \"" + (dir_ / "log").string() + "\"\n" +
        "DefaultModule vemora\nDefaultLanguage \"zh\"\nDefaultVolume 100\n" + audioLines +
        "SymbolsPreproc \"char\"\n"
        "SymbolsPreprocFile \"gender-neutral.dic\"\nSymbolsPreprocFile \"font-variants.dic\"\n"
        "SymbolsPreprocFile \"symbols.dic\"\nSymbolsPreprocFile \"emojis.dic\"\n"
        "SymbolsPreprocFile \"orca.dic\"\nSymbolsPreprocFile \"orca-chars.dic\"\n"
        "DisableAutoSpawn\n";
    for (const fs::path& folder : {dir_ / "conf", dir_ / "home/.config/speech-dispatcher"}) {
      std::ofstream(folder / "speechd.conf") << config;
      std::ofstream(folder / "modules" / "vemora.conf") << moduleConfig;
    }
    server_ = std::make_unique<ChildProcess>(
        "/usr/bin/speech-dispatcher",
        std::vector<std::string>{"-s", "-t", "0", "-l", "5", "-L", (dir_ / "log").string(), "-C", (dir_ / "conf").string(),
                                 "-m", (dir_ / "modules").string(), "-c", "unix_socket", "-S", socket_.string()},
        environment_);
    // Listening once the socket exists.
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (!fs::exists(socket_)) {
      ASSERT_FALSE(server_->wait(std::chrono::milliseconds(50)).has_value())
          << "speech-dispatcher ended:\n" << server_->errorText() << serverLogs();
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no socket from speech-dispatcher";
    }
  }

  ChildResult spdSay(const std::vector<std::string>& arguments) {
    return ChildProcess("/usr/bin/spd-say", arguments, environment_).finish(kBound);
  }

  std::string serverLogs() {
    std::string logs;
    for (const auto& entry : fs::directory_iterator(dir_ / "log")) {
      logs += "== " + entry.path().filename().string() + "\n" + readFile(entry.path());
    }
    return logs;
  }
  std::string moduleLog() { return fs::exists(dir_ / "log/vemora.log") ? readFile(dir_ / "log/vemora.log") : ""; }

  TempDir dir_;
  fs::path socket_;
  std::map<std::string, std::string> environment_;
  std::unique_ptr<ChildProcess> server_;
};

constexpr const char* kSentence = "今年的利率是12.5%，比去年高。";

TEST_F(PrivateSpeechDispatcher, SpeaksThroughTheServerIntoAlsaFile) {
  const fs::path sound = dir_ / "alsa.raw";
  std::ofstream(dir_ / "home/.asoundrc") << "pcm.!default {\n  type file\n  slave.pcm \"null\"\n  file \""
                                        << sound.string() << "\"\n  format \"raw\"\n}\n";
  startServer("AudioOutputMethod \"alsa\"\nAudioALSADevice \"default\"\n", "VemoraLogText yes\n");

  // At punctuation level some the server's zh_CN table makes "12.5%" "12 .5 百分号".
  const ChildResult said = spdSay({"-w", "-o", "vemora", "-l", "zh-CN", "-m", "some", kSentence});
  EXPECT_EQ(said.exitStatus, 0) << said.err << serverLogs();
  EXPECT_NE(serverLogs().find("利率是12 .5 百分号"), std::string::npos) << serverLogs();
  // The module reads it as the number it was.
  EXPECT_NE(moduleLog().find("text: 今年的利率是12.5%"), std::string::npos) << serverLogs();
  ASSERT_TRUE(fs::exists(sound)) << serverLogs();
  // More than a second of speech went out through the server's ALSA output.
  const std::string raw = readFile(sound);
  EXPECT_GT(raw.size(), 44100u * 2);
  EXPECT_GT(rms(raw), 200);

  // At the default level none the server drops the "%" and leaves "12 .5":
  // the decimal point is still joined back.
  const ChildResult plain = spdSay({"-w", "-o", "vemora", "-l", "zh-CN", "今天是3.5度。"});
  EXPECT_EQ(plain.exitStatus, 0) << plain.err;
  EXPECT_NE(moduleLog().find("text: 今天是3.5度"), std::string::npos) << moduleLog();
}

TEST_F(PrivateSpeechDispatcher, SpeaksThroughTheModulesOwnOutput) {
  const fs::path sound = dir_ / "sdl.raw";
  environment_["SDL_AUDIODRIVER"] = "disk";
  environment_["SDL_DISKAUDIOFILE"] = sound.string();
  startServer("AudioOutputMethod \"alsa\"\n", "VemoraServerAudio no\n");

  const ChildResult said = spdSay({"-w", "-o", "vemora", "-l", "zh", kSentence});
  EXPECT_EQ(said.exitStatus, 0) << said.err << serverLogs();
  EXPECT_NE(moduleLog().find("playing through the audio library"), std::string::npos) << serverLogs();
  ASSERT_TRUE(fs::exists(sound)) << serverLogs();
  const std::string raw = readFile(sound);
  EXPECT_GT(raw.size(), 44100u * 2);
  EXPECT_GT(rms(raw), 200);
}

}  // namespace
}  // namespace vemora::testing
