#pragma once
// Binding of library module functions by name on first call.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace vemora::platform {

// Called when a module or one of its functions cannot be bound; the message
// names the module file, the function and the places looked in. It runs on
// the thread that made the call, possibly on several threads at once, and
// never with a module's load lock held. It may throw; if it returns, the
// process exits with status 1. The default writes the message to standard
// error. Install it before the first module call.
using FatalHandler = void (*)(const std::string& message);
void setFatalHandler(FatalHandler handler);

// One library module, loaded on the first symbol lookup from the library load
// directory, then the run directory, then the system search. Once loaded it
// stays loaded for the life of the process: audio and worker threads may be
// inside it until the process ends. Any thread.
class ModuleLibrary {
 public:
  explicit ModuleLibrary(std::string fileName);
  ModuleLibrary(const ModuleLibrary&) = delete;
  ModuleLibrary& operator=(const ModuleLibrary&) = delete;

  // The address of `function`; reports through the fatal handler when the
  // module or the function cannot be found.
  void* symbol(const char* function);
  const std::string& fileName() const { return fileName_; }

 private:
  // Loads the module once; null, with the places tried and why they failed
  // in `tried`, when no place has it.
  void* load(std::string& tried);

  std::string fileName_;
  std::mutex loadMutex_;
  std::atomic<void*> handle_{nullptr};  // written once under loadMutex_
};

// A module function, bound on its first call and kept. Any thread.
template <typename Fn>
class BoundFunction {
 public:
  BoundFunction(ModuleLibrary& library, const char* name) : library_(library), name_(name) {}

  Fn* get() {
    Fn* fn = fn_.load(std::memory_order_acquire);
    if (!fn) {
      // Concurrent first calls resolve the same address; either store wins.
      fn = reinterpret_cast<Fn*>(library_.symbol(name_));
      fn_.store(fn, std::memory_order_release);
    }
    return fn;
  }

 private:
  ModuleLibrary& library_;
  const char* name_;
  std::atomic<Fn*> fn_{nullptr};
};

}  // namespace vemora::platform

// Defines `name` with the parameters `params` as a forwarder to the module
// function `::name`, bound on its first call through `library()`.
#define VEMORA_BOUND_FORWARDER(name, params, args)                                      \
  auto name params->decltype(::name args) {                                             \
    static ::vemora::platform::BoundFunction<decltype(::name)> bound(library(), #name); \
    return bound.get() args;                                                            \
  }
