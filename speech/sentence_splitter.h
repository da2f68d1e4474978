#pragma once
// Cutting a UTF-8 text into the sentences that are spoken one by one: a
// sentence ends at each ideographic full stop "。". Pure function; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace vemora {

inline constexpr std::string_view kFullStop = "。";

// One element per "。", each the text since the previous "。" followed by
// its "。" (an empty sentence is just "。"). Text after the last "。" is one
// more element, unchanged; a text without "。" is the only element, also
// when it is empty. Invalid UTF-8 never hides a "。" and is kept as it is.
std::vector<std::string> SplitSentences(std::string_view text);

}  // namespace vemora
