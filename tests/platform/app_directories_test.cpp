#include "platform/app_directories.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace vemora::platform {
namespace {
namespace fs = std::filesystem;

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

const std::string kPid = std::to_string(::getpid());

TEST(AppDirectories, WritableRunDirectoryHoldsCacheAndAudio) {
  testing::TempDir run;
  AppDirectories dirs = computeAppDirectories(run.path());
  EXPECT_EQ(dirs.run, run.path());
  EXPECT_EQ(dirs.cache, run.path() / "缓存" / kPid);
  EXPECT_EQ(dirs.audio, run.path() / "音频");
}

// Run directories the program must not write into: the files go to the
// user's cache and data folders instead.
TEST(AppDirectories, UnusableRunDirectoryFallsBackToUserFolders) {
  testing::TempDir home;
  ScopedEnv cacheHome("XDG_CACHE_HOME", (home / "cache").string());
  ScopedEnv dataHome("XDG_DATA_HOME", (home / "data").string());

  testing::TempDir open;
  fs::permissions(open.path(), fs::perms::all);  // writable by everybody
  testing::TempDir readOnly;
  fs::permissions(readOnly.path(), fs::perms::owner_read | fs::perms::owner_exec);

  struct Case {
    const char* name;
    fs::path run;
  } cases[] = {
      {"world-writable", open.path()},
      {"missing", home / "no-such-folder"},
      {"read-only", readOnly.path()},
  };
  for (const Case& c : cases) {
    if (std::string(c.name) == "read-only" && ::geteuid() == 0) continue;  // root writes anywhere
    SCOPED_TRACE(c.name);
    AppDirectories dirs = computeAppDirectories(c.run);
    EXPECT_EQ(dirs.run, c.run);
    EXPECT_EQ(dirs.cache, home / "cache" / "vemora" / "缓存" / kPid);
    EXPECT_EQ(dirs.audio, home / "data" / "vemora" / "音频");
  }
}

TEST(AppDirectories, UserFoldersDefaultUnderHome) {
  testing::TempDir home;
  ScopedEnv homeVar("HOME", home.path().string());
  ScopedEnv cacheHome("XDG_CACHE_HOME", "relative/ignored");
  ::unsetenv("XDG_DATA_HOME");
  AppDirectories dirs = computeAppDirectories(home / "missing");
  EXPECT_EQ(dirs.cache, home / ".cache" / "vemora" / "缓存" / kPid);
  EXPECT_EQ(dirs.audio, home / ".local" / "share" / "vemora" / "音频");
}

TEST(AppDirectories, MakeDirectoriesCreatesPrivateLevels) {
  testing::TempDir base;
  fs::path deep = base / "a" / "b" / "c";
  std::error_code ec;
  ASSERT_TRUE(makeDirectories(deep, ec)) << ec.message();
  for (const fs::path& level : {base / "a", base / "a" / "b", deep}) {
    struct stat st {};
    ASSERT_EQ(::stat(level.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u) << level;
  }
  EXPECT_TRUE(makeDirectories(deep, ec)) << "an existing directory is fine";

  std::ofstream(base / "file") << "x";
  EXPECT_FALSE(makeDirectories(base / "file" / "below", ec));
  EXPECT_TRUE(ec);
}

// Removing our cache leaves another copy's folder and files alone, and drops
// the shared parent only once it is empty.
TEST(AppDirectories, RemovingTheCacheKeepsOtherProcessesFiles) {
  testing::TempDir run;
  fs::path ours = run / "缓存" / "100";
  fs::path theirs = run / "缓存" / "200";
  fs::create_directories(ours);
  fs::create_directories(theirs);
  std::ofstream(ours / "1") << "ours";
  std::ofstream(theirs / "1") << "theirs";

  removeCacheDirectory(ours);
  EXPECT_FALSE(fs::exists(ours));
  EXPECT_TRUE(fs::exists(theirs / "1"));

  removeCacheDirectory(theirs);
  EXPECT_FALSE(fs::exists(run / "缓存"));
}

}  // namespace
}  // namespace vemora::platform
