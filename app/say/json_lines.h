#pragma once
// JSON string literals for the sentence list. Pure function; any thread.

#include <string>
#include <string_view>

namespace vemora::say {

// `text` as one JSON string literal, quotes included: '"', '\' and control
// characters escaped, valid UTF-8 kept as it is, every byte that is not part
// of a valid UTF-8 sequence written as \ufffd, so the result is valid JSON.
std::string JsonString(std::string_view text);

}  // namespace vemora::say
