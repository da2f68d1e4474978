#include "run/run_progress.h"

#include <algorithm>

namespace vemora {

void RunProgress::begin(std::span<const std::string> pieces) {
  std::lock_guard lock(mutex_);
  characters_.clear();
  for (const std::string& piece : pieces) characters_.push_back(SpokenCharacters(piece));
  charactersLeft_ = 0;
  for (const std::size_t n : characters_) charactersLeft_ += n;
}

void RunProgress::rendered(std::uint64_t audioBytes) {
  std::lock_guard lock(mutex_);
  if (bytes_.size() >= characters_.size()) return;
  const std::size_t characters = characters_[bytes_.size()];
  bytes_.push_back(audioBytes);
  renderedBytes_ += audioBytes;
  renderedCharacters_ += characters;
  charactersLeft_ -= characters;
}

void RunProgress::heard(int number, double fraction) {
  std::lock_guard lock(mutex_);
  if (number < 1 || static_cast<std::size_t>(number) > bytes_.size()) return;
  if (number != heard_) {
    heardBytesBefore_ = 0;
    for (int i = 0; i + 1 < number; ++i) heardBytesBefore_ += bytes_[static_cast<std::size_t>(i)];
    heard_ = number;
  }
  fraction_ = std::clamp(fraction, 0.0, 1.0);
}

ProgressFigures RunProgress::figures() const {
  std::lock_guard lock(mutex_);
  ProgressFigures figures;
  figures.total = static_cast<int>(characters_.size());
  figures.rendered = static_cast<int>(bytes_.size());
  figures.heard = heard_;
  std::uint64_t heardBytes = heardBytesBefore_;
  if (heard_ > 0) {
    heardBytes += static_cast<std::uint64_t>(fraction_ * double(bytes_[static_cast<std::size_t>(heard_ - 1)]));
  }
  figures.secondsLeft = EstimateSecondsLeft(renderedBytes_, renderedCharacters_, charactersLeft_, heardBytes);
  return figures;
}

}  // namespace vemora
