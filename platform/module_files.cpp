#include "platform/module_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include "platform/file_io.h"

namespace vemora::platform {
namespace fs = std::filesystem;

namespace {

std::mutex g_stateMutex;
fs::path g_loadDirectory;                                     // guarded by g_stateMutex
fs::path g_folderBase;                                        // guarded by g_stateMutex
std::map<std::string, fs::path, std::less<>> g_freshFolders;  // by mark; guarded by g_stateMutex
std::atomic<ModuleStepObserver> g_stepObserver{nullptr};

bool isPrivateFolder(const fs::path& folder) {
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Makes `folder` (one level) with mode 0700 unless it exists, then checks
// that it is ours and private. A folder someone else made first is refused.
bool ensurePrivateFolder(const fs::path& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return isPrivateFolder(folder);
}

fs::path defaultBase() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    if (isPrivateFolder(runtime)) return runtime;
  }
  fs::path cache;
  if (const char* xdgCache = std::getenv("XDG_CACHE_HOME"); xdgCache && xdgCache[0] == '/') {
    cache = xdgCache;
  } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
    cache = fs::path(home) / ".cache";
  } else {
    return {};
  }
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
  fs::path base = cache / "vemora";
  return ensurePrivateFolder(base) ? base : fs::path{};
}

void removeFreshFolders() {
  std::lock_guard lock(g_stateMutex);
  for (const auto& [mark, folder] : g_freshFolders) {
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
}

// A fresh private folder for this process, made with mkdtemp under $TMPDIR
// (else /tmp), for when no lasting module folder can be had. One per mark,
// reused by every later step of this process. Empty when even that fails.
fs::path freshModuleFolder(std::string_view mark) {
  std::lock_guard lock(g_stateMutex);
  if (auto it = g_freshFolders.find(mark); it != g_freshFolders.end()) return it->second;
  fs::path parent = "/tmp";
  if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') parent = tmp;
  std::string pattern = (parent / ("vemora-" + std::string(mark) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr || !isPrivateFolder(pattern)) return {};
  // Of use to this process only: removed when it ends normally (the modules
  // stay mapped until then).
  static const bool removedAtExit = std::atexit(removeFreshFolders) == 0;
  (void)removedAtExit;
  return g_freshFolders.emplace(std::string(mark), fs::path(pattern)).first->second;
}

ModuleInstall reportStep(std::string_view fileName, ModuleInstall outcome) {
  if (ModuleStepObserver observer = g_stepObserver.load()) observer(fileName, outcome);
  return outcome;
}

}  // namespace

void setModuleStepObserver(ModuleStepObserver observer) { g_stepObserver.store(observer); }

void setLibraryLoadDirectory(const fs::path& folder) {
  std::lock_guard lock(g_stateMutex);
  g_loadDirectory = folder;
}

fs::path libraryLoadDirectory() {
  std::lock_guard lock(g_stateMutex);
  return g_loadDirectory;
}

void setModuleFolderBase(const fs::path& base) {
  std::lock_guard lock(g_stateMutex);
  g_folderBase = base;
}

fs::path moduleFolder(std::string_view mark) {
  fs::path base;
  {
    std::lock_guard lock(g_stateMutex);
    base = g_folderBase;
  }
  if (base.empty()) base = defaultBase();
  if (base.empty()) return {};
  // The parent must not let others swap our folder out from under us.
  struct stat st {};
  if (::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 022) != 0) return {};
  fs::path folder = base / ("vemora-" + std::string(mark));
  return ensurePrivateFolder(folder) ? folder : fs::path{};
}

bool isTrustedModuleFile(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISREG(st.st_mode) && (st.st_uid == ::geteuid() || st.st_uid == 0) && (st.st_mode & 022) == 0;
}

ModuleInstall installModule(std::string_view fileName, std::span<const std::byte> image, std::string_view mark) {
  fs::path folder = moduleFolder(mark);
  // Without a lasting folder (no runtime folder, no usable home, or someone
  // else's entry in our folder's place) a fresh private one still lets the
  // program start; the current directory is never written into.
  if (folder.empty()) folder = freshModuleFolder(mark);
  if (folder.empty()) {
    setLibraryLoadDirectory({});
    return reportStep(fileName, ModuleInstall::noFolder);
  }
  const fs::path target = folder / fileName;
  ModuleInstall result = ModuleInstall::present;
  struct stat st {};
  if (::lstat(target.c_str(), &st) != 0) {
    result = ModuleInstall::writeFailed;
    // A unique temporary name per writer: several threads or processes may
    // run this step at once, and the first link wins.
    static std::atomic<unsigned> counter{0};
    const fs::path temp = folder / ("." + std::string(fileName) + "." + std::to_string(::getpid()) + "." +
                                    std::to_string(counter.fetch_add(1)) + ".part");
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
    if (fd >= 0) {
      bool ok = writeAll(fd, image) && ::fsync(fd) == 0;
      ok = (::close(fd) == 0) && ok;
      if (ok && ::link(temp.c_str(), target.c_str()) == 0)
        result = ModuleInstall::written;
      else if (ok && errno == EEXIST)
        result = ModuleInstall::present;
      ::unlink(temp.c_str());
    }
  }
  setLibraryLoadDirectory(folder);
  return reportStep(fileName, result);
}

}  // namespace vemora::platform
