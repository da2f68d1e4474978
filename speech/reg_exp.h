#pragma once
// RegExp: a regular-expression object in the manner of a scripting engine's
// RegExp, over PCRE2 in UTF-8 mode. Invalid UTF-8 in a subject never fails a
// search: it simply matches nothing, and valid text around it still matches.
// Positions are 0-based UTF-8 byte offsets.
//
// Threads: one object belongs to one thread at a time; distinct objects may
// be used on distinct threads.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemora {

struct RegExpSubMatch {
  std::string Value;          // empty when the group took no part
  std::ptrdiff_t FirstIndex;  // -1 when the group took no part
};

struct RegExpMatch {
  std::string Value;
  std::size_t FirstIndex = 0;
  std::vector<RegExpSubMatch> SubMatches;  // one per capturing group, in order
};

class RegExpMatchCollection {
 public:
  explicit RegExpMatchCollection(std::vector<RegExpMatch> matches) : matches_(std::move(matches)) {}
  std::size_t Count() const { return matches_.size(); }
  // 0-based; index must be below Count().
  const RegExpMatch& Item(std::size_t index) const { return matches_.at(index); }

 private:
  std::vector<RegExpMatch> matches_;
};

class RegExp {
 public:
  RegExp();
  ~RegExp();
  RegExp(const RegExp& other);
  RegExp& operator=(const RegExp& other);
  RegExp(RegExp&&) noexcept;
  RegExp& operator=(RegExp&&) noexcept;

  bool IgnoreCase = false;
  bool Multiline = false;
  bool Global = false;
  std::string Pattern;

  // Every match of Pattern in `subject` (only the first unless Global).
  // Nothing when the pattern does not compile; see CompileError.
  std::optional<RegExpMatchCollection> Execute(std::string_view subject);

  // `subject` with the matches (only the first unless Global) replaced by
  // `replacement`, in which $1…$n, ${n}, $& or $0 (the match) and $$ are expanded.
  // Nothing when the pattern does not compile or the replacement is malformed.
  std::optional<std::string> Replace(std::string_view subject, std::string_view replacement);

  // Why the last Execute or Replace could not use the pattern; empty after
  // success.
  const std::string& CompileError() const { return compileError_; }

 private:
  struct Compiled;
  // The code compiled for the current Pattern and flags, compiled again when
  // they change.
  const Compiled* compiled();

  std::unique_ptr<Compiled> compiled_;
  std::string compileError_;
};

}  // namespace vemora
