#pragma once
// SSML mark names that would forge protocol lines if passed on: line breaks
// and the other control characters, written literally and as character
// references. Every one must be dropped, in parsing and on the wire.

#include <string>
#include <vector>

namespace vemora::testing {

inline const std::vector<std::string> kForgingMarkNames = {
    "a&#10;702 END", "a\n702 END", "a&#xA;702 END", "a&#13;702 END", "a\r702 END", "a&#9;b", "a\tb",
    "a&#1;b",        "a\x01" "b",  "a&#31;b",       "\x1b[2J",      "a&#127;b",    "a\x7F" "b", "a&#x85;b",
    "a\xC2\x85" "b", "a&#x9F;b",
};

}  // namespace vemora::testing
