// A module file that is damaged or not a library at all. In a program of
// its own: no stand-in is loaded here that the system search could find.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/audio_library.h"
#include "platform/module_files.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {

namespace fs = std::filesystem;

// The program stops
// with the message naming the module, as for a missing one, and never
// crashes inside the loader.
struct DamagedModule {
  const char* name;
  std::size_t keepBytes;  // of the real stand-in; 0 writes `text` instead
  const char* text;
};

class DamagedModuleTest : public ::testing::TestWithParam<DamagedModule> {};

TEST_P(DamagedModuleTest, StopsTheProgramNamingTheModule) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const DamagedModule& c = GetParam();
  TempDir folder;
  const fs::path planted = folder / "libvemora-audio.so";
  if (c.keepBytes > 0) {
    const std::string whole = readFile(FAKE_AUDIO_MODULE);
    std::ofstream(planted, std::ios::binary) << whole.substr(0, std::min(c.keepBytes, whole.size() / 2));
  } else {
    std::ofstream(planted, std::ios::binary) << c.text;
  }
  fs::permissions(planted, fs::perms::owner_all);
  EXPECT_EXIT(
      {
        platform::setLibraryLoadDirectory(folder.path());
        platform::audio::Audio_Init(-1, 44100, 0, nullptr, nullptr);
      },
      ::testing::ExitedWithCode(1), "libvemora-audio.so");
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedModuleTest,
                         ::testing::Values(DamagedModule{"empty", 0, ""},
                                           DamagedModule{"text", 0, "#!/bin/sh\necho not a library\n"},
                                           DamagedModule{"truncated_elf_header", 40, nullptr},
                                           DamagedModule{"truncated_library", 4096, nullptr}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

}  // namespace
}  // namespace vemora::testing
