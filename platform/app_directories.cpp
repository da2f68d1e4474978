#include "platform/app_directories.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "platform/run_directory.h"

namespace vemora::platform {
namespace fs = std::filesystem;

namespace {

const char* const kCacheName = "缓存";
const char* const kAudioName = "音频";
const char* const kProgramFolder = "vemora";

std::mutex g_baseMutex;
std::optional<fs::path> g_base;  // guarded by g_baseMutex
bool g_computed = false;         // guarded by g_baseMutex

// Writable by us, and not a folder anybody may write into (where another user
// could plant or swap our files).
bool isOurWritableFolder(const fs::path& dir) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_mode & S_IWOTH) return false;
  return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

// $name when it is an absolute path, else $HOME/fallback; empty without both.
fs::path userFolder(const char* name, const char* fallback) {
  if (const char* value = std::getenv(name); value && value[0] == '/') return value;
  if (const char* home = std::getenv("HOME"); home && home[0] == '/') return fs::path(home) / fallback;
  return {};
}

std::string processFolderName() { return std::to_string(static_cast<long>(::getpid())); }

// The cache directories this process has claimed, each with its locked lock
// file. Guarded by g_claimsMutex, which claims and removals hold throughout,
// so a folder is never removed between its making and its locking.
std::mutex g_claimsMutex;
std::map<fs::path, int> g_claims;

// A process that removes an abandoned folder holds its lock only while it
// removes a few files; one that holds it longer lives and owns the folder.
constexpr int kClaimAttempts = 100;
constexpr std::chrono::milliseconds kClaimWait{20};

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the open file `fd` is still the entry `name` of the folder `dirFd`.
bool stillNamed(int fd, int dirFd, const char* name) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::fstatat(dirFd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && sameFile(open, named);
}

bool ownedByUs(const struct stat& st) { return st.st_uid == ::geteuid(); }

// A process id as a folder name: decimal digits without a leading zero.
bool isProcessNumber(const std::string& name) {
  if (name.empty() || name.size() > 10 || name[0] == '0') return false;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The entries of the open folder `dirFd`, without "." and "..".
std::optional<std::vector<std::string>> entriesOf(int dirFd) {
  const int listed = ::dup(dirFd);
  if (listed < 0) return std::nullopt;
  DIR* dir = ::fdopendir(listed);
  if (dir == nullptr) {
    ::close(listed);
    return std::nullopt;
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  return names;
}

// Removes the folder `name` of `parentFd` when it is a cache directory of
// ours whose lock nobody holds. Works on descriptors opened without
// following symlinks, so nothing outside the folder can be reached.
bool removeIfAbandoned(int parentFd, const std::string& name) {
  const ScopedFd folder(::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat folderStat {};
  if (folder.fd < 0 || ::fstat(folder.fd, &folderStat) != 0 || !ownedByUs(folderStat)) return false;
  const ScopedFd lock(::openat(folder.fd, kCacheLockName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat lockStat {};
  if (lock.fd < 0 || ::fstat(lock.fd, &lockStat) != 0 || !S_ISREG(lockStat.st_mode) || !ownedByUs(lockStat)) {
    return false;
  }
  // Held: its process lives (or another removes the folder just now).
  if (::flock(lock.fd, LOCK_EX | LOCK_NB) != 0) return false;
  // A folder made anew meanwhile has a new lock, held by its process.
  if (!stillNamed(folder.fd, parentFd, name.c_str()) || !stillNamed(lock.fd, folder.fd, kCacheLockName)) return false;

  const std::optional<std::vector<std::string>> entries = entriesOf(folder.fd);
  if (!entries) return false;
  for (const std::string& entry : *entries) {
    struct stat st {};
    if (::fstatat(folder.fd, entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode)) return false;
  }
  // The lock file last, so the folder stays recognisable until it is empty.
  for (const std::string& entry : *entries) {
    if (entry != kCacheLockName) ::unlinkat(folder.fd, entry.c_str(), 0);
  }
  ::unlinkat(folder.fd, kCacheLockName, 0);
  return ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

AppDirectories computeAppDirectories(const fs::path& run) {
  AppDirectories dirs;
  dirs.run = run;
  fs::path cacheBase = run;
  fs::path audioBase = run;
  if (!isOurWritableFolder(run)) {
    fs::path cacheHome = userFolder("XDG_CACHE_HOME", ".cache");
    fs::path dataHome = userFolder("XDG_DATA_HOME", ".local/share");
    // Without a home there is nowhere better; writes into the run directory
    // then fail and are reported where they happen.
    if (!cacheHome.empty()) cacheBase = cacheHome / kProgramFolder;
    if (!dataHome.empty()) audioBase = dataHome / kProgramFolder;
  }
  dirs.cache = cacheBase / kCacheName / processFolderName();
  dirs.audio = audioBase / kAudioName;
  return dirs;
}

bool setAppDirectoriesBase(const fs::path& run) {
  std::lock_guard lock(g_baseMutex);
  if (g_computed) return false;
  g_base = run;
  return true;
}

const AppDirectories& appDirectories() {
  static const AppDirectories dirs = [] {
    fs::path run;
    {
      std::lock_guard lock(g_baseMutex);
      g_computed = true;
      run = g_base ? *g_base : runDirectory();
    }
    return computeAppDirectories(run);
  }();
  return dirs;
}

bool makeDirectories(const fs::path& dir, std::error_code& ec) {
  ec.clear();
  if (dir.empty()) {
    ec = std::make_error_code(std::errc::invalid_argument);
    return false;
  }
  fs::path sofar;
  for (const auto& part : dir) {
    sofar /= part;
    if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) {
      ec.assign(errno, std::generic_category());
      return false;
    }
  }
  if (!fs::is_directory(dir, ec)) {
    if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
    return false;
  }
  return true;
}

bool claimCacheDirectory(const fs::path& cache, std::error_code& ec) {
  ec.clear();
  const fs::path lockPath = cache / kCacheLockName;
  std::lock_guard lock(g_claimsMutex);
  if (const auto held = g_claims.find(cache); held != g_claims.end()) {
    if (stillNamed(held->second, AT_FDCWD, lockPath.c_str())) return true;
    // Removed by other hands: made and claimed anew below.
    ::close(held->second);
    g_claims.erase(held);
  }
  for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
    if (!makeDirectories(cache, ec)) {
      // Another copy removed the empty "缓存" between our levels: again.
      if (ec == std::errc::no_such_file_or_directory) continue;
      return false;
    }
    ScopedFd lockFile(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (lockFile.fd < 0) {
      ec.assign(errno, std::generic_category());
      return false;
    }
    if (::flock(lockFile.fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) {
        ec.assign(errno, std::generic_category());
        return false;
      }
      std::this_thread::sleep_for(kClaimWait);
      continue;
    }
    // Locked, but the folder may have been removed as abandoned before: then
    // this lock file has no name any more, and a new one is made.
    if (!stillNamed(lockFile.fd, AT_FDCWD, lockPath.c_str())) continue;
    g_claims.emplace(cache, std::exchange(lockFile.fd, -1));
    return true;
  }
  // Held throughout by another process: its folder, not ours to use.
  if (!ec) ec = std::make_error_code(std::errc::device_or_resource_busy);
  return false;
}

void removeCacheDirectory(const fs::path& cache) {
  if (cache.empty()) return;
  std::lock_guard lock(g_claimsMutex);
  std::error_code ec;
  fs::remove_all(cache, ec);
  // rmdir only succeeds on an empty folder, so another copy's files stay.
  ::rmdir(cache.parent_path().c_str());
  // Let go only once the folder is gone, so nobody else removes it meanwhile.
  if (const auto held = g_claims.find(cache); held != g_claims.end()) {
    ::close(held->second);
    g_claims.erase(held);
  }
}

int removeAbandonedCacheDirectories(const fs::path& cache) {
  const fs::path parent = cache.parent_path();
  if (parent.filename() != kCacheName) return 0;
  const ScopedFd dir(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat dirStat {};
  if (dir.fd < 0 || ::fstat(dir.fd, &dirStat) != 0 || !ownedByUs(dirStat)) return 0;
  const std::optional<std::vector<std::string>> entries = entriesOf(dir.fd);
  if (!entries) return 0;
  int removed = 0;
  for (const std::string& name : *entries) {
    if (isProcessNumber(name) && removeIfAbandoned(dir.fd, name)) ++removed;
  }
  // Gone with the last folder in it, as when a run ends.
  if (removed > 0) ::rmdir(parent.c_str());
  return removed;
}

}  // namespace vemora::platform
