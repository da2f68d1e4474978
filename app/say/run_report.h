#pragma once
// What became of each sentence of a run, or of one file of a batch:
// progress, and each failed sentence named on standard error as soon as it
// is known (its number, its text and the speech library's reason). Main
// thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "app/say/progress_line.h"
#include "speech/speech_renderer.h"
#include "speech/subtitles.h"

namespace vemora::say {

class RunReport {
 public:
  // Reports on `progress`, which may cover more than these sentences (a
  // batch); `name`, when given, starts each message (the input file).
  RunReport(std::size_t sentences, ProgressLine& progress, std::string name = {});

  // Records the next sentence, in order.
  void Add(std::string_view sentence, const RenderedSentence& rendered);

  // From now on each sentence is kept as a subtitle cue.
  void KeepCues() { keepCues_ = true; }
  const std::vector<SpokenCue>& cues() const { return cues_; }

  bool anyAudio() const { return anyAudio_; }
  std::size_t total() const { return total_; }
  const std::vector<std::size_t>& failed() const { return failed_; }  // numbers from 1
  // "2 of 5 sentences (2, 4)"; the list is cut short after a few.
  std::string FailedSummary() const;

 private:
  ProgressLine& progress_;
  std::string name_;
  std::size_t total_;
  std::size_t done_ = 0;
  bool anyAudio_ = false;
  std::vector<std::size_t> failed_;
  bool keepCues_ = false;
  std::vector<SpokenCue> cues_;
};

}  // namespace vemora::say
