#pragma once
// What became of each sentence of a run: progress, and each failed sentence
// named on standard error as soon as it is known (its number, its text and
// the speech library's reason). Main thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/say/progress_line.h"
#include "speech/speech_renderer.h"

namespace vemora::say {

class RunReport {
 public:
  explicit RunReport(std::size_t sentences);

  // Records the next sentence, in order.
  void Add(std::string_view sentence, const RenderedSentence& rendered);

  bool anyAudio() const { return anyAudio_; }
  std::size_t total() const { return total_; }
  const std::vector<std::size_t>& failed() const { return failed_; }  // numbers from 1
  // "2 of 5 sentences (2, 4)"; the list is cut short after a few.
  std::string FailedSummary() const;

 private:
  ProgressLine progress_;
  std::size_t total_;
  std::size_t done_ = 0;
  bool anyAudio_ = false;
  std::vector<std::size_t> failed_;
};

}  // namespace vemora::say
