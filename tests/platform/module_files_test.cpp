// The module-file step: where images are written, what is left alone and
// which folders are refused.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/module_files.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vemora::platform {
namespace {

namespace fs = std::filesystem;

using testing::readFile;

std::span<const std::byte> bytesOf(const std::string& text) { return std::as_bytes(std::span(text)); }

class ModuleFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { setModuleFolderBase(base.path()); }
  void TearDown() override {
    setModuleFolderBase({});
    setLibraryLoadDirectory({});
  }

  testing::TempDir base;
  // Every byte value, so nothing in the write path can treat the image as text.
  std::string image = [] {
    std::string s;
    for (int i = 0; i < 3 * 256; ++i) s.push_back(static_cast<char>(i % 256));
    return s;
  }();
};

TEST_F(ModuleFilesTest, FirstRunWritesTheImageByteForByteIntoAPrivateFolder) {
  EXPECT_EQ(installModule("libvemora-audio.so", bytesOf(image), "abc123"), ModuleInstall::written);

  const fs::path folder = base / "vemora-abc123";
  EXPECT_EQ(readFile(folder / "libvemora-audio.so"), image);
  EXPECT_EQ(libraryLoadDirectory(), folder);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(isTrustedModuleFile(folder / "libvemora-audio.so"));
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

  // The next start finds it and writes nothing.
  EXPECT_EQ(installModule("libvemora-audio.so", bytesOf("other"), "abc123"), ModuleInstall::present);
  EXPECT_EQ(readFile(folder / "libvemora-audio.so"), image);
}

TEST_F(ModuleFilesTest, APresentEntryIsLeftAlone) {
  const fs::path folder = moduleFolder("m1");
  ASSERT_FALSE(folder.empty());
  std::ofstream(folder / "libvemora-audio.so") << "anything at all";
  fs::create_directory(folder / "libvemora-speech.so");

  EXPECT_EQ(installModule("libvemora-audio.so", bytesOf(image), "m1"), ModuleInstall::present);
  EXPECT_EQ(installModule("libvemora-speech.so", bytesOf(image), "m1"), ModuleInstall::present);
  EXPECT_EQ(readFile(folder / "libvemora-audio.so"), "anything at all");
  EXPECT_TRUE(fs::is_directory(folder / "libvemora-speech.so"));
  EXPECT_EQ(libraryLoadDirectory(), folder);
}

TEST_F(ModuleFilesTest, EachContentMarkGetsAFolderOfItsOwn) {
  installModule("libvemora-audio.so", bytesOf("build one"), "one");
  installModule("libvemora-audio.so", bytesOf("build two"), "two");
  EXPECT_EQ(readFile(base / "vemora-one" / "libvemora-audio.so"), "build one");
  EXPECT_EQ(readFile(base / "vemora-two" / "libvemora-audio.so"), "build two");
  EXPECT_EQ(libraryLoadDirectory(), base / "vemora-two");
}

TEST_F(ModuleFilesTest, FoldersThatAreNotPrivateAreRefused) {
  // Fresh folders are made under $TMPDIR; here, under this test's base.
  ::setenv("TMPDIR", base.path().c_str(), 1);
  struct Case {
    const char* name;
    void (*prepare)(const fs::path& base);
  };
  const Case cases[] = {
      {"open to others", [](const fs::path& b) { ::mkdir((b / "vemora-m").c_str(), 0755); }},
      {"a link to a folder of ours",
       [](const fs::path& b) {
         ::mkdir((b / "elsewhere").c_str(), 0700);
         fs::create_directory_symlink(b / "elsewhere", b / "vemora-m");
       }},
      {"a file in its place", [](const fs::path& b) { std::ofstream(b / "vemora-m") << "x"; }},
      {"a parent writable by others", [](const fs::path& b) { ::chmod(b.c_str(), 0777); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir caseBase;
    setModuleFolderBase(caseBase.path());
    c.prepare(caseBase.path());
    setLibraryLoadDirectory("/previous");

    // The step still succeeds, in a fresh private folder of this process.
    EXPECT_NE(installModule("libvemora-audio.so", bytesOf(image), "m"), ModuleInstall::noFolder);
    const fs::path fresh = libraryLoadDirectory();
    EXPECT_EQ(fresh.parent_path(), base.path());
    EXPECT_EQ(readFile(fresh / "libvemora-audio.so"), image);
    struct stat st {};
    ASSERT_EQ(::lstat(fresh.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_FALSE(fs::exists(caseBase / "vemora-m" / "libvemora-audio.so"));
    EXPECT_FALSE(fs::exists(caseBase / "elsewhere" / "libvemora-audio.so"));
    ::chmod(caseBase.path().c_str(), 0700);
  }
  ::unsetenv("TMPDIR");
}

TEST_F(ModuleFilesTest, WithoutAnyHomeTheStepStillGetsAPrivateFolder) {
  // No runtime folder, no cache folder, no home: the default base is empty.
  setModuleFolderBase({});
  const char* names[] = {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME", "TMPDIR"};
  std::vector<std::pair<std::string, std::string>> saved;
  for (const char* name : names) {
    if (const char* value = std::getenv(name)) saved.emplace_back(name, value);
    ::unsetenv(name);
  }
  ::setenv("TMPDIR", base.path().c_str(), 1);

  EXPECT_EQ(installModule("libvemora-audio.so", bytesOf(image), "nohome"), ModuleInstall::written);
  EXPECT_EQ(installModule("libvemora-speech.so", bytesOf(image), "nohome"), ModuleInstall::written);
  const fs::path fresh = libraryLoadDirectory();
  EXPECT_EQ(fresh.parent_path(), base.path());
  EXPECT_EQ(readFile(fresh / "libvemora-audio.so"), image);
  EXPECT_EQ(readFile(fresh / "libvemora-speech.so"), image);
  EXPECT_TRUE(isTrustedModuleFile(fresh / "libvemora-speech.so"));
  // Nothing lands in the current directory.
  EXPECT_FALSE(fs::exists("libvemora-audio.so"));

  ::unsetenv("TMPDIR");
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
}

TEST_F(ModuleFilesTest, ConcurrentStepsWriteOneCompleteImage) {
  std::vector<std::thread> threads;
  std::vector<ModuleInstall> results(6);
  for (size_t i = 0; i < results.size(); ++i) {
    threads.emplace_back([&, i] { results[i] = installModule("libvemora-speech.so", bytesOf(image), "race"); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(std::count(results.begin(), results.end(), ModuleInstall::written), 1);
  EXPECT_EQ(std::count(results.begin(), results.end(), ModuleInstall::present), 5);
  EXPECT_EQ(readFile(base / "vemora-race" / "libvemora-speech.so"), image);
}

TEST(TrustedModuleFile, RefusesLinksAndFilesOthersMayWrite) {
  testing::TempDir dir;
  const fs::path file = dir / "m.so";
  std::ofstream(file) << "x";
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(isTrustedModuleFile(file));

  fs::create_symlink(file, dir / "link.so");
  EXPECT_FALSE(isTrustedModuleFile(dir / "link.so"));

  fs::permissions(file, fs::perms::group_write, fs::perm_options::add);
  EXPECT_FALSE(isTrustedModuleFile(file));
  EXPECT_FALSE(isTrustedModuleFile(dir / "missing.so"));
}

}  // namespace
}  // namespace vemora::platform
