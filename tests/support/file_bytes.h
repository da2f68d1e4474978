#pragma once
// The whole content of a file as bytes; empty when it cannot be opened.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace vemora::testing {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace vemora::testing
