#define PCRE2_CODE_UNIT_WIDTH 8
#include "speech/reg_exp.h"

#include <pcre2.h>

namespace vemora {

namespace {

struct CodeFree {
  void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
using CodePtr = std::unique_ptr<pcre2_code, CodeFree>;
using MatchDataPtr = std::unique_ptr<pcre2_match_data, MatchDataFree>;

std::string errorText(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

PCRE2_SPTR bytes(std::string_view text) { return reinterpret_cast<PCRE2_SPTR>(text.data()); }

// PCRE2 names the whole match $0; scripting RegExps name it $&.
std::string withWholeMatchAsGroupZero(std::string_view replacement) {
  std::string out;
  for (size_t i = 0; i < replacement.size(); ++i) {
    if (replacement[i] == '$' && i + 1 < replacement.size()) {
      if (replacement[i + 1] == '&') {
        out += "${0}";
        ++i;
        continue;
      }
      if (replacement[i + 1] == '$') {
        out += "$$";
        ++i;
        continue;
      }
    }
    out += replacement[i];
  }
  return out;
}

}  // namespace

struct RegExp::Compiled {
  std::string pattern;
  uint32_t options = 0;
  CodePtr code;
};

RegExp::RegExp() = default;
RegExp::~RegExp() = default;
RegExp::RegExp(const RegExp& other)
    : IgnoreCase(other.IgnoreCase), Multiline(other.Multiline), Global(other.Global), Pattern(other.Pattern) {}
RegExp& RegExp::operator=(const RegExp& other) {
  if (this != &other) {
    IgnoreCase = other.IgnoreCase;
    Multiline = other.Multiline;
    Global = other.Global;
    Pattern = other.Pattern;
    compiled_.reset();
    compileError_.clear();
  }
  return *this;
}
RegExp::RegExp(RegExp&&) noexcept = default;
RegExp& RegExp::operator=(RegExp&&) noexcept = default;

const RegExp::Compiled* RegExp::compiled() {
  // Invalid UTF-8 in a subject must neither fail the match nor hide valid
  // text next to it.
  uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (IgnoreCase) options |= PCRE2_CASELESS;
  if (Multiline) options |= PCRE2_MULTILINE;
  if (compiled_ && compiled_->pattern == Pattern && compiled_->options == options) return compiled_.get();

  compiled_.reset();
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  CodePtr code(pcre2_compile(bytes(Pattern), Pattern.size(), options, &errorCode, &errorOffset, nullptr));
  if (!code) {
    compileError_ = "pattern error at byte " + std::to_string(errorOffset) + ": " + errorText(errorCode);
    return nullptr;
  }
  // Without JIT code the interpreter re-checks the rest of the subject for
  // invalid UTF-8 on every call, which makes a global search quadratic in
  // the subject's length. Where JIT is unavailable matching still works.
  pcre2_jit_compile(code.get(), PCRE2_JIT_COMPLETE);
  compileError_.clear();
  compiled_ = std::make_unique<Compiled>(Compiled{Pattern, options, std::move(code)});
  return compiled_.get();
}

std::optional<RegExpMatchCollection> RegExp::Execute(std::string_view subject) {
  const Compiled* compiledPattern = compiled();
  if (!compiledPattern) return std::nullopt;
  pcre2_code* code = compiledPattern->code.get();
  MatchDataPtr matchData(pcre2_match_data_create_from_pattern(code, nullptr));
  if (!matchData) return std::nullopt;

  uint32_t groupCount = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groupCount);

  std::vector<RegExpMatch> matches;
  PCRE2_SIZE offset = 0;
  uint32_t matchOptions = 0;
  while (offset <= subject.size()) {
    const int rc = pcre2_match(code, bytes(subject), subject.size(), offset, matchOptions, matchData.get(), nullptr);
    if (rc == PCRE2_ERROR_NOMATCH) {
      if (matchOptions == 0) break;
      // No non-empty match right here after an empty one: move on by one
      // character (a whole UTF-8 sequence).
      matchOptions = 0;
      ++offset;
      while (offset < subject.size() && (static_cast<unsigned char>(subject[offset]) & 0xC0u) == 0x80u) ++offset;
      continue;
    }
    if (rc < 0) break;  // a resource limit: the matches so far stand

    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(matchData.get());
    RegExpMatch match;
    match.FirstIndex = ovector[0];
    match.Value = std::string(subject.substr(ovector[0], ovector[1] - ovector[0]));
    for (uint32_t group = 1; group <= groupCount; ++group) {
      const PCRE2_SIZE start = ovector[2 * group];
      if (static_cast<int>(group) >= rc || start == PCRE2_UNSET) {
        match.SubMatches.push_back({std::string(), -1});
      } else {
        match.SubMatches.push_back(
            {std::string(subject.substr(start, ovector[2 * group + 1] - start)), static_cast<std::ptrdiff_t>(start)});
      }
    }
    const PCRE2_SIZE end = ovector[1];
    const bool empty = ovector[0] == ovector[1];
    matches.push_back(std::move(match));
    if (!Global) break;
    offset = end;
    matchOptions = empty ? (PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED) : 0;
  }
  return RegExpMatchCollection(std::move(matches));
}

std::optional<std::string> RegExp::Replace(std::string_view subject, std::string_view replacement) {
  const Compiled* compiledPattern = compiled();
  if (!compiledPattern) return std::nullopt;
  uint32_t options = PCRE2_SUBSTITUTE_OVERFLOW_LENGTH | PCRE2_SUBSTITUTE_UNSET_EMPTY;
  if (Global) options |= PCRE2_SUBSTITUTE_GLOBAL;

  const std::string expanded = withWholeMatchAsGroupZero(replacement);
  std::string output(subject.size() + expanded.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    PCRE2_SIZE outputLength = output.size();
    const int rc = pcre2_substitute(compiledPattern->code.get(), bytes(subject), subject.size(), 0, options, nullptr,
                                    nullptr, bytes(expanded), expanded.size(),
                                    reinterpret_cast<PCRE2_UCHAR*>(output.data()), &outputLength);
    if (rc >= 0) {
      output.resize(outputLength);
      return output;
    }
    if (rc != PCRE2_ERROR_NOMEMORY) return std::nullopt;
    output.assign(outputLength, '\0');  // the length it needs, terminating zero included
  }
  return std::nullopt;
}

}  // namespace vemora
