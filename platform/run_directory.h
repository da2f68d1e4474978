#pragma once
#include <filesystem>

namespace vemora::platform {

// The folder that holds the running executable. Any thread.
std::filesystem::path runDirectory();

}  // namespace vemora::platform
