#pragma once
// The text encodings a session may name (its text_encoding), spelled as the
// speech library reads them and in the order of the window's encoding list
// "组合框2". "UNICODE" is UTF-16 little-endian without a byte-order mark.
// Header-only, so the speech library shares it with the core.

#include <array>
#include <string_view>

namespace vemora {

inline constexpr std::array<std::string_view, 6> kTextEncodings = {"GB2312",  "GBK",     "BIG5",
                                                                   "UNICODE", "GB18030", "UTF8"};
inline constexpr std::string_view kDefaultTextEncoding = "GB2312";

}  // namespace vemora
