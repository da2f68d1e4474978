#include "platform/app_directories.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/file_bytes.h"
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

// Whether another process could lock the file now (flock locks belong to
// the open file, so a second open in this process asks as another would).
bool lockIsFree(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  ::close(fd);
  return free;
}

// Holds the lock of a cache directory as its live process would.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX | LOCK_NB) != 0) ADD_FAILURE() << "cannot lock " << file;
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CacheDirectoryClaim, MakesTheFolderAndHoldsItsLockWhileItIsThere) {
  testing::TempDir run;
  const fs::path cache = run / "缓存" / "100";
  const fs::path lock = cache / kCacheLockName;
  std::error_code ec;
  ASSERT_TRUE(claimCacheDirectory(cache, ec)) << ec.message();
  EXPECT_TRUE(fs::is_directory(cache));
  EXPECT_FALSE(lockIsFree(lock));
  EXPECT_EQ(removeAbandonedCacheDirectories(cache), 0);
  EXPECT_TRUE(fs::exists(lock));

  // Deleted by other hands between two sentences: made and locked again.
  fs::remove_all(cache);
  ASSERT_TRUE(claimCacheDirectory(cache, ec)) << ec.message();
  EXPECT_FALSE(lockIsFree(lock));
  std::ofstream(cache / "1") << "sentence";
  EXPECT_EQ(removeAbandonedCacheDirectories(cache), 0);
  EXPECT_TRUE(fs::exists(cache / "1"));

  removeCacheDirectory(cache);
  EXPECT_FALSE(fs::exists(run / "缓存"));
}

TEST(CacheDirectoryClaim, AFolderWhoseLockAnotherProcessHoldsIsNotTaken) {
  testing::TempDir run;
  const fs::path cache = run / "缓存" / "100";
  fs::create_directories(cache);
  std::ofstream(cache / "1") << "theirs";
  const HeldLock theirs(cache / kCacheLockName);
  std::error_code ec;
  EXPECT_FALSE(claimCacheDirectory(cache, ec));
  EXPECT_TRUE(ec);
  EXPECT_EQ(namesIn(cache), (std::vector<std::string>{kCacheLockName, "1"}));
}

// The child claims its cache directory as a run does, writes a sentence
// file, says so on the pipe `ready` and waits until the pipe `hold` is closed
// at its other end; then it ends without cleaning up.
pid_t startCacheHolder(const fs::path& runDir, const int (&readyPipe)[2], const int (&holdPipe)[2]) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::close(readyPipe[0]);
  ::close(holdPipe[1]);
  const int ready = readyPipe[1];
  const int hold = holdPipe[0];
  const fs::path cache = computeAppDirectories(runDir).cache;
  std::error_code ec;
  char answer = 'n';
  if (claimCacheDirectory(cache, ec)) {
    std::ofstream(cache / "1") << "sentence";
    answer = 'y';
  }
  [[maybe_unused]] ssize_t n = ::write(ready, &answer, 1);
  char byte;
  while (::read(hold, &byte, 1) != 0) {
  }
  ::_exit(0);
}

bool readyWithin(int fd, int count) {
  for (int got = 0; got < count;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) return false;
    char answer = 0;
    if (::read(fd, &answer, 1) != 1 || answer != 'y') return false;
    ++got;
  }
  return true;
}

TEST(CacheDirectoryClaim, AKilledProcessesFolderIsRemovedAndALiveOnesStays) {
  testing::TempDir run;
  int ready[2];
  int hold[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(hold, O_CLOEXEC), 0);
  const pid_t killed = startCacheHolder(run.path(), ready, hold);
  const pid_t living = startCacheHolder(run.path(), ready, hold);
  ::close(hold[0]);
  ::close(ready[1]);
  ASSERT_TRUE(readyWithin(ready[0], 2));
  const fs::path killedCache = run / "缓存" / std::to_string(killed);
  const fs::path livingCache = run / "缓存" / std::to_string(living);
  ASSERT_TRUE(fs::exists(killedCache / "1"));
  ASSERT_TRUE(fs::exists(livingCache / "1"));

  ::kill(killed, SIGKILL);
  ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
  const fs::path ours = computeAppDirectories(run.path()).cache;
  EXPECT_EQ(removeAbandonedCacheDirectories(ours), 1);
  EXPECT_FALSE(fs::exists(killedCache));
  EXPECT_TRUE(fs::exists(livingCache / "1"));

  // The other one ends without cleaning up: its folder is left now too.
  ::close(hold[1]);
  ASSERT_EQ(::waitpid(living, nullptr, 0), living);
  ::close(ready[0]);
  EXPECT_TRUE(fs::exists(livingCache / "1"));
  EXPECT_EQ(removeAbandonedCacheDirectories(ours), 1);
  EXPECT_FALSE(fs::exists(run / "缓存"));
}

// Only folders of ours are removed: named by a process id, with our lock
// file (a file, not a symlink), holding nothing but files, and with nobody
// holding the lock. Nothing outside "缓存" is reached.
TEST(CacheDirectoryClaim, OnlyAbandonedFoldersOfOursAreRemoved) {
  testing::TempDir run;
  testing::TempDir outside;
  const fs::path cacheRoot = run / "缓存";
  fs::create_directories(cacheRoot);
  const fs::path outsideFile = outside / "precious";
  std::ofstream(outsideFile) << "precious";
  fs::create_directories(outside / "folder");
  std::ofstream(outside / "folder" / kCacheLockName).flush();
  std::ofstream(outside / "folder" / "1") << "outside";

  // A folder as a process that was killed leaves it.
  auto abandoned = [&](const std::string& name) {
    fs::create_directories(cacheRoot / name);
    std::ofstream(cacheRoot / name / kCacheLockName).flush();
    std::ofstream(cacheRoot / name / "1") << "sentence";
    std::ofstream(cacheRoot / name / ".2.part") << "half";
  };
  std::vector<std::unique_ptr<HeldLock>> held;
  struct Case {
    const char* name;
    std::function<void()> make;
    bool removed;
  } cases[] = {
      {"101", [&] { abandoned("101"); }, true},
      {"102",
       [&] {
         abandoned("102");
         held.push_back(std::make_unique<HeldLock>(cacheRoot / "102" / kCacheLockName));
       },
       false},
      {"103",
       [&] {
         fs::create_directories(cacheRoot / "103");
         std::ofstream(cacheRoot / "103" / "1") << "no lock file";
       },
       false},
      {"not-a-pid", [&] { abandoned("not-a-pid"); }, false},
      {"0105", [&] { abandoned("0105"); }, false},
      {"106", [&] { fs::create_directory_symlink(outside / "folder", cacheRoot / "106"); }, false},
      {"107",
       [&] {
         fs::create_directories(cacheRoot / "107");
         fs::create_symlink(outsideFile, cacheRoot / "107" / kCacheLockName);
         std::ofstream(cacheRoot / "107" / "1") << "sentence";
       },
       false},
      {"108",
       [&] {
         abandoned("108");
         fs::create_directories(cacheRoot / "108" / "sub");
         std::ofstream(cacheRoot / "108" / "sub" / "x") << "x";
       },
       false},
      {"109",
       [&] {
         abandoned("109");
         fs::create_symlink(outsideFile, cacheRoot / "109" / "3");
         fs::create_directory_symlink(outside / "folder", cacheRoot / "109" / "4");
       },
       true},
      {"110", [&] { std::ofstream(cacheRoot / "110") << "a file"; }, false},
  };
  int expectedRemovals = 0;
  for (const Case& c : cases) {
    c.make();
    expectedRemovals += c.removed ? 1 : 0;
  }
  // A folder this process claimed is its own, never abandoned.
  const fs::path ours = cacheRoot / std::to_string(::getpid());
  std::error_code ec;
  ASSERT_TRUE(claimCacheDirectory(ours, ec)) << ec.message();

  EXPECT_EQ(removeAbandonedCacheDirectories(ours), expectedRemovals);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fs::exists(fs::symlink_status(cacheRoot / c.name)), !c.removed);
  }
  EXPECT_TRUE(fs::exists(cacheRoot / "108" / "sub" / "x"));
  EXPECT_TRUE(fs::exists(cacheRoot / "108" / "1"));
  EXPECT_TRUE(fs::exists(ours));
  EXPECT_EQ(testing::readFile(outsideFile), "precious");
  EXPECT_EQ(namesIn(outside / "folder"), (std::vector<std::string>{kCacheLockName, "1"}));
  removeCacheDirectory(ours);

  // Only inside a "缓存" folder.
  testing::TempDir elsewhere;
  abandoned("111");
  fs::rename(cacheRoot / "111", elsewhere / "111");
  EXPECT_EQ(removeAbandonedCacheDirectories(elsewhere / "112"), 0);
  EXPECT_TRUE(fs::exists(elsewhere / "111" / "1"));
}

}  // namespace
}  // namespace vemora::platform
