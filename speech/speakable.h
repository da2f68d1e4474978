#pragma once
// Whether a text gives a voice anything to say. Pure function; any thread.

#include <string_view>

namespace vemora {

// False for an empty text and for one made only of white space, control
// characters and punctuation marks, which voices pass over in silence; true
// as soon as one other character comes. The marks voices read out as words
// (# % & * @ / \ § ¶) count as something to say, and so does a byte that is
// not UTF-8: the speech library decides what to make of it.
bool HasSomethingToSay(std::string_view utf8);

}  // namespace vemora
