#include "app/say/progress_line.h"

#include <unistd.h>

#include <cstdio>

namespace vemora::say {
namespace {

// Short texts finish before a progress line would help.
constexpr std::size_t kSentencesWorthShowing = 5;

}  // namespace

ProgressLine::ProgressLine(std::size_t total)
    : total_(total), shown_(total > kSentencesWorthShowing && ::isatty(STDERR_FILENO) == 1) {}

ProgressLine::~ProgressLine() {
  if (shown_ && done_ > 0) std::fputc('\n', stderr);
}

void ProgressLine::Advance() {
  ++done_;
  if (shown_) std::fprintf(stderr, "\r[%zu/%zu] sentences", done_, total_);
}

}  // namespace vemora::say
