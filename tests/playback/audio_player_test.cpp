// The AudioPlayer over a recording stand-in of the audio module: which source
// it opens, what it passes, and how the binding loads and fails.

#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>
#include <vector>

#include "modules/module_images.h"
#include "platform/audio_library.h"
#include "platform/module_files.h"
#include "playback/audio_player.h"
#include "support/temp_dir.h"

namespace vemora {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// One module folder for the whole process: binding keeps the first module it
// loads, so every test here talks to the same stand-in.
class FakeModule {
 public:
  static FakeModule& instance() {
    static FakeModule module;
    return module;
  }

  std::vector<std::string> takeCalls() {
    std::vector<std::string> calls;
    for (size_t i = 0; i < count_(); ++i) calls.emplace_back(call_(i));
    reset_();
    return calls;
  }
  const fs::path& folder() const { return folder_; }

 private:
  FakeModule() {
    platform::setModuleFolderBase(base_.path());
    folder_ = platform::moduleFolder(modules::imageMark());
    fs::copy_file(FAKE_AUDIO_MODULE, folder_ / "libvemora-audio.so");
    // The first construction finds the stand-in in place and leaves it there.
    AudioPlayer player;
    void* handle = ::dlopen((folder_ / "libvemora-audio.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle) handle = ::dlopen((folder_ / "libvemora-audio.so").c_str(), RTLD_NOW);
    count_ = reinterpret_cast<size_t (*)()>(::dlsym(handle, "FakeAudio_CallCount"));
    call_ = reinterpret_cast<const char* (*)(size_t)>(::dlsym(handle, "FakeAudio_Call"));
    reset_ = reinterpret_cast<void (*)()>(::dlsym(handle, "FakeAudio_Reset"));
  }

  testing::TempDir base_;
  fs::path folder_;
  size_t (*count_)() = nullptr;
  const char* (*call_)(size_t) = nullptr;
  void (*reset_)() = nullptr;
};

class AudioPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override { fake.takeCalls(); }

  FakeModule& fake = FakeModule::instance();
  AudioPlayer player;
  testing::TempDir files;
};

TEST_F(AudioPlayerTest, ConstructionLeavesAPresentModuleAndLoadsFromTheModuleFolder) {
  EXPECT_EQ(platform::libraryLoadDirectory(), fake.folder());
  std::ifstream loaded(fake.folder() / "libvemora-audio.so", std::ios::binary);
  std::ifstream original(FAKE_AUDIO_MODULE, std::ios::binary);
  EXPECT_TRUE(std::equal(std::istreambuf_iterator<char>(loaded), {}, std::istreambuf_iterator<char>(original), {}));
}

TEST_F(AudioPlayerTest, InitPassesItsDefaults) {
  EXPECT_NE(player.Init(), 0);
  player.Init(2, 16000, 4, 0);
  EXPECT_THAT(fake.takeCalls(), ElementsAre("Audio_Init(-1,44100,0,(nil),(nil))", "Audio_Init(2,16000,4,(nil),(nil))"));
}

TEST_F(AudioPlayerTest, StreamCreateTakesTheFirstSourceThatApplies) {
  const fs::path existing = files / "sentence.wav";
  std::ofstream(existing) << "RIFF";
  const std::string missing = (files / "gone.wav").string();
  const std::string buffer = "PCMDATA";
  const auto bytes = std::as_bytes(std::span(buffer));
  const std::string url = "http://127.0.0.1:9/text2audio";

  struct Case {
    const char* name;
    std::string file;
    std::span<const std::byte> data;
    std::string url;
    int32_t offset;
    AudioStream handle;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"nothing given", "", {}, "", 0, 0, {}},
      {"existing file wins", existing.string(), bytes, url, 0, 7,
       {"Audio_StreamCreateFile(file," + existing.string() + ",0,0,0)"}},
      {"missing file falls to the buffer", missing, bytes, url, 3, 7, {"Audio_StreamCreateFile(mem,PCMDATA,3,7,0)"}},
      {"missing file and empty buffer fall to the URL", missing, {}, url, 0, 9,
       {"Audio_StreamCreateURL(" + url + ",0,0,(nil),(nil))"}},
      {"only a missing file", missing, {}, "", 0, 0, {}},
      {"a folder is not a file", files.path().string(), {}, "", 0, 0, {}},
      {"negative offset is widened with its sign", existing.string(), {}, "", -1, 7,
       {"Audio_StreamCreateFile(file," + existing.string() + ",18446744073709551615,0,0)"}},
      {"URL offset passes as unsigned 32 bits", "", {}, url, -2, 9,
       {"Audio_StreamCreateURL(" + url + ",4294967294,0,(nil),(nil))"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(player.StreamCreate(c.file, c.data, c.url, c.offset), c.handle);
    EXPECT_EQ(fake.takeCalls(), c.calls);
  }
}

TEST_F(AudioPlayerTest, StreamOperationsPassHandleAndByteMode) {
  EXPECT_EQ(player.Play(0), 0);
  EXPECT_THAT(fake.takeCalls(), IsEmpty());

  player.Play(7);
  player.Play(7, 0);
  player.Pause(7);
  EXPECT_EQ(player.GetPosition(7), 12346u);
  player.SetPosition(7, 12346);
  player.IsActive(7);
  player.StreamFree(7);
  EXPECT_THAT(fake.takeCalls(),
              ElementsAre("Audio_ChannelPlay(7,1)", "Audio_ChannelPlay(7,0)", "Audio_ChannelPause(7)",
                          "Audio_ChannelGetPosition(7,0)", "Audio_ChannelSetPosition(7,12346,0)",
                          "Audio_ChannelIsActive(7)", "Audio_StreamFree(7)"));
}

TEST(ColourComponent, PicksOneByte) {
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 1), 0x40);
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 2), 0x80);
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 3), 0xC0);
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 0), 0);
  EXPECT_EQ(AudioPlayer::ColourComponent(0x00C08040, 4), 0);
}

TEST_F(AudioPlayerTest, ConcurrentFirstCallsBindOnce) {
  // Functions not used by any earlier test are bound here for the first time
  // from several threads at once.
  constexpr int kThreads = 8;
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
  const auto calls = fake.takeCalls();
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Audio_ChannelStop(5)"), kThreads);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "Audio_ChannelGetLength(5,0)"), kThreads);
}

using BindingDeathTest = AudioPlayerTest;

TEST_F(BindingDeathTest, AMissingFunctionStopsTheProgramNamingModuleAndFunction) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(player.GetVolume(), ::testing::ExitedWithCode(1), "Audio_GetVolume.*libvemora-audio.so");
}

TEST(BindingFailure, AMissingModuleStopsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir empty;
  EXPECT_EXIT(
      {
        platform::setLibraryLoadDirectory(empty.path());
        platform::audio::Audio_Init(-1, 44100, 0, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(1), "cannot load the module libvemora-audio.so for the function Audio_Init");
}

TEST(BindingFailure, AModuleWritableByOthersIsNeverLoaded) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir folder;
  const fs::path planted = folder / "libvemora-audio.so";
  fs::copy_file(FAKE_AUDIO_MODULE, planted);
  fs::permissions(planted, fs::perms::others_write, fs::perm_options::add);
  EXPECT_EXIT(
      {
        platform::setLibraryLoadDirectory(folder.path());
        platform::audio::Audio_Free();
      },
      ::testing::ExitedWithCode(1), "refused");
}

}  // namespace
}  // namespace vemora
