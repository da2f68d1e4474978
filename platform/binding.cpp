#include "platform/binding.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/module_files.h"
#include "platform/run_directory.h"

namespace vemora::platform {
namespace fs = std::filesystem;

namespace {

void writeToStderr(const std::string& message) { std::fprintf(stderr, "vemora: %s\n", message.c_str()); }

std::atomic<FatalHandler> g_fatalHandler{&writeToStderr};

[[noreturn]] void fatal(const std::string& message) {
  g_fatalHandler.load()(message);
  std::fflush(nullptr);
  std::_Exit(EXIT_FAILURE);
}

struct DlClose {
  void operator()(void* handle) const { ::dlclose(handle); }
};
using DlHandle = std::unique_ptr<void, DlClose>;

}  // namespace

void setFatalHandler(FatalHandler handler) { g_fatalHandler.store(handler ? handler : &writeToStderr); }

ModuleLibrary::ModuleLibrary(std::string fileName) : fileName_(std::move(fileName)) {}

void* ModuleLibrary::symbol(const char* function) {
  void* handle = handle_.load(std::memory_order_acquire);
  if (!handle) handle = load(function);
  ::dlerror();
  void* address = ::dlsym(handle, function);
  if (!address) {
    const char* why = ::dlerror();
    fatal("cannot find the function " + std::string(function) + " in the module " + fileName_ +
          (why ? std::string(": ") + why : std::string()));
  }
  return address;
}

void* ModuleLibrary::load(const char* function) {
  std::lock_guard lock(loadMutex_);
  if (void* handle = handle_.load(std::memory_order_acquire)) return handle;

  std::vector<fs::path> candidates;
  if (fs::path dir = libraryLoadDirectory(); !dir.empty()) candidates.push_back(dir / fileName_);
  candidates.push_back(runDirectory() / fileName_);

  std::string tried;
  DlHandle handle;
  for (const fs::path& path : candidates) {
    if (!fs::exists(fs::symlink_status(path))) {
      tried += "\n  " + path.string() + ": not there";
      continue;
    }
    if (!isTrustedModuleFile(path)) {
      tried += "\n  " + path.string() + ": refused (not owned by this user, or writable by others)";
      continue;
    }
    handle.reset(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (handle) break;
    tried += "\n  " + path.string() + ": " + ::dlerror();
  }
  if (!handle) {
    handle.reset(::dlopen(fileName_.c_str(), RTLD_NOW | RTLD_LOCAL));
    if (!handle) tried += "\n  system search: " + std::string(::dlerror());
  }
  if (!handle) {
    fatal("cannot load the module " + fileName_ + " for the function " + function + "; looked in:" + tried);
  }
  // Deliberately never closed: see the class comment.
  void* raw = handle.release();
  handle_.store(raw, std::memory_order_release);
  return raw;
}

}  // namespace vemora::platform
