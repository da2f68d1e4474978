#pragma once
// "[12/340] sentences" on standard error, rewritten in place, for long texts
// when standard error is a terminal. Used by the thread that finishes
// sentences (the main thread).

#include <cstddef>
#include <string>

namespace vemora::say {

class ProgressLine {
 public:
  explicit ProgressLine(std::size_t total);
  // Ends the line, so later messages start on a line of their own.
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Advance();
  // Writes `line` (ending in a newline) on standard error on a line of its
  // own, below the progress shown so far.
  void Note(const std::string& line);

 private:
  std::size_t total_;
  std::size_t done_ = 0;
  bool shown_;
  bool midLine_ = false;  // the progress text is on the current line
};

}  // namespace vemora::say
