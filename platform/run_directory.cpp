#include "platform/run_directory.h"

#include <system_error>

namespace vemora::platform {

std::filesystem::path runDirectory() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::filesystem::current_path(ec);
  return exe.parent_path();
}

}  // namespace vemora::platform
