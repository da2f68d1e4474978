#pragma once
// Cutting text out between two markers. Texts are UTF-8; positions are
// 1-based byte positions and a search that finds nothing gives -1. Pure
// functions; any thread.

#include <string>
#include <string_view>

namespace vemora {

// `text` with every "#引号" replaced by a double quote: the way patterns and
// markers written inside quoted strings spell a quote.
std::string ReplaceQuoteEscapes(std::string_view text);

// The 1-based position at which `marker` begins in `text`, searching from
// 1-based position `from` (below 1 counts as 1); -1 when not found, also
// when `from` lies past the end. A match begins and ends on character
// boundaries, as text/utf8.h reads characters: it never starts inside a
// multibyte UTF-8 character (an ill-formed stretch counts as one character,
// a stray byte as one of its own). An empty marker is found
// at position 1 whenever the text from `from` on is not empty.
// `caseInsensitive` folds ASCII letters only.
int FindText(std::string_view text, std::string_view marker, int from = 1, bool caseInsensitive = false);

// The text between the first `startMarker` at or after `startPosition` and
// the first `endMarker` after it; empty when either is not found. In both
// markers every "#引号" stands for a double quote. An empty start marker
// begins the cut at position 1.
std::string TextBetween(std::string_view text, std::string_view startMarker, std::string_view endMarker,
                        int startPosition = 0, bool caseInsensitive = false);

}  // namespace vemora
