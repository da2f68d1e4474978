#include "app/say/partial_output.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace vemora::say {
namespace {

// A fixed buffer, so a signal handler reads it without allocating.
char g_path[PATH_MAX];
// Written by the main thread, exchanged by whoever removes the file.
std::atomic<bool> g_pathSet{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler reads the flag");

}  // namespace

void SetPartialOutput(const std::filesystem::path& path) {
  g_pathSet.store(false, std::memory_order_seq_cst);
  const std::string& text = path.native();
  if (text.size() >= sizeof g_path) return;  // mkstemps could not have made it either
  std::memcpy(g_path, text.c_str(), text.size() + 1);
  g_pathSet.store(true, std::memory_order_seq_cst);
}

void ClearPartialOutput() { g_pathSet.store(false, std::memory_order_seq_cst); }

SoundFileOutput::Options TrackedAsPartialOutput() {
  return {.temporaryFile = [](const std::filesystem::path& path) {
    if (path.empty()) {
      ClearPartialOutput();
    } else {
      SetPartialOutput(path);
    }
  }};
}

void RemovePartialOutput() noexcept {
  if (g_pathSet.exchange(false, std::memory_order_seq_cst)) ::unlink(g_path);
}

}  // namespace vemora::say
