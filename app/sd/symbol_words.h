#pragma once
// Speech Dispatcher's symbol pre-processing (on by default) rewrites
// symbols before the module sees the text. What arrives for "12.5%" with
// the zh_CN table: "12 .5 百分号" at punctuation level some and above,
// "12 .5 percent" when the language is plain "zh" (whose table lacks "%",
// so the base table's English word stands in), and "12 .5" at level none,
// where the "%" is gone altogether. Read as it comes, the number becomes
// "十二 点五 百分号". So the decimal point is joined back to its digits and
// the percent word after a number turns back into "%", and the reading
// front end reads the number as it would have ("百分之十二点五"). Pure
// function; any thread.

#include <string>
#include <string_view>

namespace vemora::sd {

// `text` with a "." or "点" between two digits (blanks around it allowed)
// joined to them as ".", and "百分号" or "percent" right after a number
// (blanks between allowed) turned back into "%". These words elsewhere, and
// everything else, are left as they are.
std::string restoreSymbolWords(std::string_view text);

}  // namespace vemora::sd
