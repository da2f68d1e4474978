#pragma once
// The SSML Speech Dispatcher sends a module, read as what is to be said and
// where its index marks fall. Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace vemora::sd {

struct SsmlItem {
  enum class Kind { Text, Mark };
  Kind kind = Kind::Text;
  std::string value;  // the text, entities resolved; or the mark's name
  bool operator==(const SsmlItem&) const = default;
};

// Whether `name` can be reported as an index mark. Its name goes out on a
// line of its own ("700-NAME"), so one holding a control character (C0, DEL
// or C1; a line break among them) could cut that line short and forge an
// event such as "702 END".
bool isReportableMarkName(std::string_view name);

// The text and the <mark name="…"/> elements of `ssml`, in order; a mark
// whose name is not reportable (entities resolved) is dropped. Every
// other tag, comment and processing instruction is dropped (a tag that ends
// a sentence or a paragraph, or a <break/>, leaves a blank behind, so the
// words on either side stay apart). Adjacent text is joined; text that is
// only white space between two marks is kept, so a mark's place is exact.
// Speech Dispatcher does not promise well-formed XML, so nothing is refused:
// a "<" that opens no tag and an unknown entity are kept as text.
std::vector<SsmlItem> parseSsml(std::string_view ssml);

}  // namespace vemora::sd
