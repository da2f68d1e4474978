// How binding finds a module, and how it fails when it cannot.

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "platform/audio_library.h"
#include "platform/binding.h"
#include "platform/module_files.h"
#include "support/temp_dir.h"

namespace vemora::platform {
namespace {

namespace fs = std::filesystem;

TEST(BindingFailure, AMissingModuleStopsTheProgramNamingIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testing::TempDir empty;
  EXPECT_EXIT(
      {
        setLibraryLoadDirectory(empty.path());
        audio::Audio_Init(-1, 44100, 0, nullptr, nullptr);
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
        setLibraryLoadDirectory(folder.path());
        audio::Audio_Free();
      },
      ::testing::ExitedWithCode(1), "refused");
}

// A fatal handler that holds the first reporting thread until a second
// thread reports too, then unwinds both.
struct HeldReport {
  static inline std::mutex mutex;
  static inline std::condition_variable wake;
  static inline int reports = 0;
  static inline bool secondCameWhileFirstWaited = false;

  static void handler(const std::string&) {
    std::unique_lock lock(mutex);
    ++reports;
    wake.notify_all();
    if (reports == 1) {
      secondCameWhileFirstWaited = wake.wait_for(lock, std::chrono::seconds(20), [] { return reports >= 2; });
    }
    throw std::runtime_error("reported");
  }
};

TEST(BindingFailure, ALoadFailureIsReportedWithoutHoldingTheLoadLock) {
  // The handler may wait for the GUI thread; another thread that needs the
  // same module must not be stuck behind the load lock meanwhile.
  testing::TempDir empty;
  setLibraryLoadDirectory(empty.path());
  setFatalHandler(&HeldReport::handler);
  ModuleLibrary library("libvemora-absent.so");
  auto lookUp = [&library] {
    try {
      library.symbol("Absent_Function");
    } catch (const std::runtime_error&) {
    }
  };
  std::thread first(lookUp);
  {
    std::unique_lock lock(HeldReport::mutex);
    HeldReport::wake.wait(lock, [] { return HeldReport::reports >= 1; });
  }
  lookUp();
  first.join();
  setFatalHandler(nullptr);
  setLibraryLoadDirectory({});
  EXPECT_TRUE(HeldReport::secondCameWhileFirstWaited);
}

TEST(Binding, LoadsAPlantedModuleFromTheLoadDirectoryOnFirstCall) {
  testing::TempDir folder;
  fs::copy_file(FAKE_AUDIO_MODULE, folder / "libvemora-audio.so");
  fs::permissions(folder / "libvemora-audio.so", fs::perms::owner_all);
  setLibraryLoadDirectory(folder.path());
  // The stand-in opens a byte that is not audio, and knows a position only
  // for its own streams.
  const std::string data = "x";
  const AudioStream stream = audio::Audio_StreamCreateFile(1, data.data(), 0, data.size(), 0);
  EXPECT_NE(stream, 0u);
  EXPECT_EQ(audio::Audio_ChannelGetPosition(stream, AUDIO_POS_BYTE), 0u);
  EXPECT_EQ(audio::Audio_ChannelGetPosition(stream + 1, AUDIO_POS_BYTE), AUDIO_BAD_POSITION);
}

}  // namespace
}  // namespace vemora::platform
