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
  if (midLine_) std::fputc('\n', stderr);
}

void ProgressLine::Advance() {
  ++done_;
  if (!shown_) return;
  std::fprintf(stderr, "\r[%zu/%zu] sentences", done_, total_);
  midLine_ = true;
}

void ProgressLine::Note(const std::string& line) {
  if (midLine_) std::fputc('\n', stderr);
  midLine_ = false;
  std::fputs(line.c_str(), stderr);
}

}  // namespace vemora::say
