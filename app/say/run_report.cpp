#include "app/say/run_report.h"

#include "app/say/json_lines.h"
#include "app/say/say_error.h"

namespace vemora::say {
namespace {

// Enough of a sentence to find it in the text.
constexpr std::size_t kShownSentenceBytes = 90;
constexpr std::size_t kListedFailures = 10;

// `text` cut to at most `limit` bytes at a UTF-8 character boundary, with
// "…" when something was left out.
std::string shortened(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0u) == 0x80u) --end;
  return std::string(text.substr(0, end)) + "…";
}

}  // namespace

RunReport::RunReport(std::size_t sentences, ProgressLine& progress, std::string name)
    : progress_(progress), name_(std::move(name)), total_(sentences) {}

void RunReport::Add(std::string_view sentence, const RenderedSentence& rendered) {
  ++done_;
  // A failed sentence's audio is left out of the speech, so its time is too.
  if (keepCues_) cues_.push_back({std::string(sentence), rendered.ok() ? rendered.audio.size() / 2 : 0});
  if (rendered.ok()) {
    anyAudio_ = anyAudio_ || !rendered.audio.empty();
  } else {
    failed_.push_back(done_);
    progress_.Note(std::string(kProgramName) + ": " + (name_.empty() ? "" : name_ + ": ") + "sentence " + std::to_string(done_) + " of " + std::to_string(total_) +
                   " failed: " + JsonString(shortened(sentence, kShownSentenceBytes)) + ": " + rendered.reason + "\n");
  }
  progress_.Advance(rendered.audio.size());
}

std::string RunReport::FailedSummary() const {
  std::string summary = std::to_string(failed_.size()) + " of " + std::to_string(total_) + " sentences (";
  for (std::size_t i = 0; i < failed_.size() && i < kListedFailures; ++i) {
    summary += (i == 0 ? "" : ", ") + std::to_string(failed_[i]);
  }
  summary += failed_.size() > kListedFailures ? ", …)" : ")";
  return summary;
}

}  // namespace vemora::say
