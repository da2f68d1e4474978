#pragma once
// The module images the program carries and writes into the module folder.
// Any thread may call these; the data is constant.

#include <cstddef>
#include <span>
#include <string_view>

namespace vemora::modules {

std::span<const std::byte> audioImage();
std::span<const std::byte> speechImage();
// A short hex mark of both images' content.
std::string_view imageMark();

}  // namespace vemora::modules
