#include "speech/regex_matcher.h"

#include <climits>

#include "speech/text_between.h"

namespace vemora {

namespace {

int toPosition(std::ptrdiff_t zeroBased) {
  if (zeroBased < 0 || zeroBased >= INT_MAX) return -1;
  return static_cast<int>(zeroBased) + 1;
}

}  // namespace

bool RegexMatcher::Search(std::string_view pattern, std::string_view subject, bool caseSensitive, bool multiLine,
                          bool global, bool quoteEscapes) {
  matches_.reset();
  regExp_.emplace();
  regExp_->IgnoreCase = !caseSensitive;
  regExp_->Multiline = multiLine;
  regExp_->Global = global;
  regExp_->Pattern = quoteEscapes ? ReplaceQuoteEscapes(pattern) : std::string(pattern);
  matches_ = regExp_->Execute(subject);
  subject_ = std::string(subject);
  return matches_.has_value();
}

std::string RegexMatcher::GetPattern() const { return regExp_ ? regExp_->Pattern : std::string(); }

std::optional<std::string> RegexMatcher::ReplaceMatches(std::string_view replacement) {
  if (!regExp_) return std::nullopt;
  return regExp_->Replace(subject_, replacement);
}

int RegexMatcher::MatchCount() const {
  if (!matches_) return 0;
  return matches_->Count() > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(matches_->Count());
}

const RegExpMatch* RegexMatcher::match(int number) const {
  if (!matches_ || number < 1 || static_cast<size_t>(number) > matches_->Count()) return nullptr;
  return &matches_->Item(static_cast<size_t>(number) - 1);
}

std::string RegexMatcher::MatchText(int number, int* position) const {
  const RegExpMatch* found = match(number);
  if (position) *position = found ? toPosition(static_cast<std::ptrdiff_t>(found->FirstIndex)) : -1;
  return found ? found->Value : std::string();
}

std::string RegexMatcher::SubMatchText(int number, int group, int* position) const {
  const RegExpMatch* found = match(number);
  const RegExpSubMatch* sub = nullptr;
  if (found && group >= 1 && static_cast<size_t>(group) <= found->SubMatches.size()) {
    sub = &found->SubMatches[static_cast<size_t>(group) - 1];
  }
  if (position) *position = sub ? toPosition(sub->FirstIndex) : -1;
  return sub ? sub->Value : std::string();
}

int RegexMatcher::SubMatchCount() const {
  const RegExpMatch* first = match(1);
  return first ? static_cast<int>(first->SubMatches.size()) : 0;
}

}  // namespace vemora
