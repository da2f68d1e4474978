#include "platform/app_directories.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>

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

void removeCacheDirectory(const fs::path& cache) {
  if (cache.empty()) return;
  std::error_code ec;
  fs::remove_all(cache, ec);
  // rmdir only succeeds on an empty folder, so another copy's files stay.
  ::rmdir(cache.parent_path().c_str());
}

}  // namespace vemora::platform
