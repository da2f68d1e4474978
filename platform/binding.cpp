#include "platform/binding.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/file_io.h"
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

// Whether the file at `path` holds every part of a 64-bit ELF shared object
// that its headers name. The loader maps segments without checking the file
// length, and touching a part past the end of a cut-off module file is a
// SIGBUS inside dlopen.
bool isCompleteSharedObject(const fs::path& path) {
  const ScopedFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  const int fd = file.fd;
  if (fd < 0) return false;
  struct stat st {};
  Elf64_Ehdr header{};
  bool complete = ::fstat(fd, &st) == 0 && ::pread(fd, &header, sizeof header, 0) == sizeof header;
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const auto within = [size](std::uint64_t offset, std::uint64_t length) {
    return offset <= size && length <= size - offset;
  };
  complete = complete && std::equal(header.e_ident, header.e_ident + SELFMAG, ELFMAG) &&
             header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_type == ET_DYN &&
             header.e_phentsize == sizeof(Elf64_Phdr) &&
             within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(Elf64_Phdr)) &&
             within(header.e_shoff, std::uint64_t{header.e_shnum} * header.e_shentsize);
  for (unsigned i = 0; complete && i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    complete = ::pread(fd, &segment, sizeof segment,
                       static_cast<off_t>(header.e_phoff + std::uint64_t{i} * sizeof segment)) == sizeof segment &&
               within(segment.p_offset, segment.p_filesz);
  }
  return complete;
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
  if (!handle) {
    std::string failure;
    handle = load(failure);
    // Reported after the load lock is released: the handler may show a box
    // (an event loop) or wait for the GUI thread, and neither may happen
    // while another thread could be blocked on that lock.
    if (!handle)
      fatal("cannot load the module " + fileName_ + " for the function " + function + "; looked in:" + failure);
  }
  ::dlerror();
  void* address = ::dlsym(handle, function);
  if (!address) {
    const char* why = ::dlerror();
    fatal("cannot find the function " + std::string(function) + " in the module " + fileName_ +
          (why ? std::string(": ") + why : std::string()));
  }
  return address;
}

void* ModuleLibrary::load(std::string& tried) {
  std::lock_guard lock(loadMutex_);
  if (void* handle = handle_.load(std::memory_order_acquire)) return handle;

  std::vector<fs::path> candidates;
  if (fs::path dir = libraryLoadDirectory(); !dir.empty()) candidates.push_back(dir / fileName_);
  candidates.push_back(runDirectory() / fileName_);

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
    if (!isCompleteSharedObject(path)) {
      tried += "\n  " + path.string() + ": refused (damaged: not a complete shared library)";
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
  if (!handle) return nullptr;
  // Deliberately never closed: see the class comment.
  void* raw = handle.release();
  handle_.store(raw, std::memory_order_release);
  return raw;
}

}  // namespace vemora::platform
