#pragma once
// RegexMatcher: remembers one search (the RegExp, its matches and the text
// searched) and answers questions about it. Texts are UTF-8; match numbers
// are 1-based and positions are 1-based byte positions in the subject, -1
// for none.
//
// Threads: a matcher belongs to the thread that uses it; it needs no
// per-thread initialisation.

#include <optional>
#include <string>
#include <string_view>

#include "speech/reg_exp.h"

namespace vemora {

class RegexMatcher {
 public:
  // Runs `pattern` over `subject` (a copy is kept) and keeps the matches,
  // replacing those of the previous search. With `quoteEscapes` every
  // "#引号" in the pattern stands for a double quote. Returns whether a match
  // collection came back (false when the pattern does not compile).
  bool Search(std::string_view pattern, std::string_view subject, bool caseSensitive = false, bool multiLine = true,
              bool global = true, bool quoteEscapes = false);

  // The pattern of the last search; empty before the first.
  std::string GetPattern() const;

  // The subject of the last search with its matches replaced (see
  // RegExp::Replace); nothing before the first search or when the
  // replacement fails.
  std::optional<std::string> ReplaceMatches(std::string_view replacement);

  // The number of matches; 0 when there is no match collection.
  int MatchCount() const;

  // The text of match `number`; empty when there is no such match. When
  // `position` is given it receives the match's position, -1 for none.
  std::string MatchText(int number, int* position = nullptr) const;

  // Capture group `group` (1-based) of match `number`; empty when there is
  // no such match or group, or the group took no part. `position` as above.
  std::string SubMatchText(int number, int group, int* position = nullptr) const;

  // The number of capture groups of the first match; 0 without a match.
  int SubMatchCount() const;

  const std::string& subject() const { return subject_; }

 private:
  const RegExpMatch* match(int number) const;

  std::optional<RegExp> regExp_;
  std::optional<RegExpMatchCollection> matches_;
  std::string subject_;
};

}  // namespace vemora
