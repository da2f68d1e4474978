// The AudioPlayer over a recording stand-in of the audio module: which source
// it opens, what it passes, and how the binding loads and fails.

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "fake_module_folder.h"
#include "platform/audio_library.h"
#include "platform/module_files.h"
#include "playback/audio_player.h"
#include "support/temp_dir.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const ::testing::Environment* const kFakeModules =
    ::testing::AddGlobalTestEnvironment(new testing::FakeModulesEnvironment);

class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { fakes().audioReset(); }
  // The stand-in's output stays open across tests unless freed, and a second
  // Init is refused; each test starts with it closed.
  void TearDown() override { player.Free(); }

  static testing::FakeModules& fakes() { return *testing::FakeModulesEnvironment::fakes; }
  // The calls since the last look, one line each.
  static std::vector<std::string> takeCalls() {
    std::vector<std::string> calls;
    std::istringstream log(fakes().audioLog());
    for (std::string line; std::getline(log, line);) calls.push_back(line);
    fakes().audioReset();
    return calls;
  }
  static std::string lastStreamData() {
    uint64_t length = 0;
    const void* data = fakes().lastStreamData(&length);
    return std::string(static_cast<const char*>(data), length);
  }

  AudioPlayer player;
  testing::TempDir files;
};

TEST_F(AudioPlayerTest, ConstructionLeavesAPresentModuleAndLoadsFromTheModuleFolder) {
  const fs::path folder = platform::moduleFolder(modules::imageMark());
  EXPECT_EQ(platform::libraryLoadDirectory(), folder);
  std::ifstream loaded(folder / "libvemora-audio.so", std::ios::binary);
  std::ifstream original(FAKE_AUDIO_MODULE, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(loaded), {}, std::istreambuf_iterator<char>(original), {}));
}

TEST_F(AudioPlayerTest, InitPassesItsDefaults) {
  EXPECT_NE(player.Init(), 0);
  player.Init(2, 16000, 4, 0);
  EXPECT_THAT(takeCalls(), ElementsAre("Audio_Init device=-1 freq=44100 flags=0 window=(null) clsid=(null)",
                                       "Audio_Init device=2 freq=16000 flags=4 window=(null) clsid=(null)"));
}

TEST_F(AudioPlayerTest, StreamCreateTakesTheFirstSourceThatApplies) {
  const fs::path existing = files / "sentence.wav";
  std::ofstream(existing) << "RIFF";
  const std::string missing = (files / "gone.wav").string();
  const std::string buffer = "PCMDATA";
  const auto bytes = std::as_bytes(std::span(buffer));
  const std::string url = "http://127.0.0.1:9/text2audio";

  // Handles count up from 1 across the whole program, so a case names only
  // whether it expects a stream; the data a memory stream got is compared.
  struct Case {
    const char* name;
    std::string file;
    std::span<const std::byte> data;
    std::string url;
    int32_t offset;
    bool opens;
    std::vector<std::string> calls;
  };
  const std::string urlCall = "Audio_StreamCreateURL url=" + url;
  const std::vector<Case> cases = {
      {"nothing given", "", {}, "", 0, false, {}},
      {"existing file wins",
       existing.string(),
       bytes,
       url,
       0,
       true,
       {"Audio_StreamCreateFile mem=0 file=" + existing.string() + " offset=0 length=0 flags=0"}},
      {"missing file falls to the buffer",
       missing,
       bytes,
       url,
       3,
       true,
       {"Audio_StreamCreateFile mem=1 offset=3 length=7 flags=0"}},
      {"missing file and empty buffer fall to the URL",
       missing,
       {},
       url,
       0,
       true,
       {urlCall + " offset=0 flags=0 proc=(null) user=(null)"}},
      {"only a missing file", missing, {}, "", 0, false, {}},
      {"a folder is not a file", files.path().string(), {}, "", 0, false, {}},
      {"negative offset is widened with its sign",
       existing.string(),
       {},
       "",
       -1,
       true,
       {"Audio_StreamCreateFile mem=0 file=" + existing.string() + " offset=18446744073709551615 length=0 flags=0"}},
      {"URL offset passes as unsigned 32 bits",
       "",
       {},
       url,
       -2,
       true,
       {urlCall + " offset=4294967294 flags=0 proc=(null) user=(null)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(player.StreamCreate(c.file, c.data, c.url, c.offset) != 0, c.opens);
    EXPECT_EQ(takeCalls(), c.calls);
  }
  // The buffer's own bytes reach the library.
  player.StreamCreate(missing, bytes, url);
  EXPECT_EQ(lastStreamData(), buffer);
}

TEST_F(AudioPlayerTest, StreamOperationsPassHandleAndByteMode) {
  EXPECT_EQ(player.Play(0), 0);
  EXPECT_THAT(takeCalls(), IsEmpty());

  const std::string buffer = "PCM";
  const AudioStream stream = player.StreamCreate({}, std::as_bytes(std::span(buffer)));
  ASSERT_NE(stream, 0u);
  player.Play(stream);
  player.Play(stream, 0);
  player.IsActive(stream);  // the stand-in sounds one chunk of 320 bytes
  player.Pause(stream);
  const uint64_t position = player.GetPosition(stream);
  EXPECT_EQ(position, 320u);
  player.SetPosition(stream, position);
  player.IsActive(stream);
  player.StreamFree(stream);
  const std::string s = "stream=" + std::to_string(stream);
  EXPECT_THAT(takeCalls(),
              ElementsAre("Audio_StreamCreateFile mem=1 offset=0 length=3 flags=0",
                          "Audio_ChannelPlay " + s + " restart=1", "Audio_ChannelPlay " + s + " restart=0",
                          "Audio_ChannelIsActive " + s, "Audio_ChannelPause " + s, "Audio_ChannelGetPosition " + s + " mode=0",
                          "Audio_ChannelSetPosition " + s + " position=" + std::to_string(position) + " mode=0",
                          "Audio_ChannelIsActive " + s, "Audio_StreamFree " + s));
}

TEST(ColourComponent, PicksOneByte) {
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 1), 0x40);
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 2), 0x80);
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 3), 0xC0);
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 0), 0);
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 4), 0);
}

// Set by the stand-in as it unloads.
std::atomic<bool> g_fakeAudioUnloaded{false};

// The very first calls into the module come from several threads at once, in
// a fresh process, while the module takes long to load: each call reaches the
// stand-in once, and binding opens the module once. Binding's references to
// the stand-in are counted by closing them one at a time until it unloads.
TEST_F(AudioPlayerTest, ConcurrentFirstCallsBindOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  constexpr int kThreads = 8;
  constexpr int kWrongCalls = 100;
  EXPECT_EXIT(
      {
        // The test's own reference goes, so binding's is the load.
        fakes().audio.reset();
        ::setenv("FAKE_AUDIO_LOAD_DELAY_MS", "100", 1);
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
          threads.emplace_back([&] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            player.Stop(5);
            player.GetLength(5);
          });
        }
        for (auto& t : threads) t.join();

        const fs::path file = platform::libraryLoadDirectory() / "libvemora-audio.so";
        void* module = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);  // one more reference
        if (module == nullptr) std::_Exit(kWrongCalls);
        std::istringstream log(testing::lookUp<decltype(FakeAudio_Log)>(module, "FakeAudio_Log")());
        std::vector<std::string> calls;
        for (std::string line; std::getline(log, line);) calls.push_back(line);
        if (calls.size() != 2u * kThreads ||
            std::count(calls.begin(), calls.end(), "Audio_ChannelStop stream=5") != kThreads ||
            std::count(calls.begin(), calls.end(), "Audio_ChannelGetLength stream=5 mode=0") != kThreads)
          std::_Exit(kWrongCalls);

        testing::lookUp<decltype(FakeAudio_SetUnloadHook)>(
            module, "FakeAudio_SetUnloadHook")([] { g_fakeAudioUnloaded = true; });
        int closed = 0;
        while (!g_fakeAudioUnloaded && closed < kWrongCalls) {
          ::dlclose(module);
          ++closed;
        }
        std::_Exit(closed - 1);  // binding's references
      },
      ::testing::ExitedWithCode(1), "");
}

using BindingDeathTest = AudioPlayerTest;

TEST_F(BindingDeathTest, AMissingFunctionStopsTheProgramNamingModuleAndFunction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(player.GetVolume(), ::testing::ExitedWithCode(1), "Audio_GetVolume.*libvemora-audio.so");
}

}  // namespace
}  // namespace vemora
