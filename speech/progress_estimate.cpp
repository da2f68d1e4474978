#include "speech/progress_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text/utf8.h"

namespace vemora {

namespace {

constexpr double kBytesPerSecond = 16000 * 2;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

std::size_t SpokenCharacters(std::string_view piece) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < piece.size();) {
    // An ill-formed byte counts as one character.
    const std::size_t length = std::max<std::size_t>(1, utf8SequenceLength(piece.substr(at)));
    if (!(length == 1 && isBlank(piece[at]))) ++count;
    at += length;
  }
  return count;
}

PieceTally::PieceTally(std::span<const std::string> pieces) {
  characters_.reserve(pieces.size());
  for (const std::string& piece : pieces) {
    characters_.push_back(SpokenCharacters(piece));
    totalCharacters_ += characters_.back();
  }
}

void PieceTally::Done(std::uint64_t audioBytes) {
  if (done() < characters_.size()) charactersDone_ += characters_[done()];
  audioBefore_.push_back(audioBefore_.back() + audioBytes);
}

std::optional<double> EstimateSecondsLeft(std::uint64_t renderedBytes, std::size_t renderedCharacters,
                                          std::size_t charactersLeft, std::uint64_t heardBytes) {
  if (renderedCharacters == 0) return std::nullopt;
  const double notHeard = double(renderedBytes - std::min(heardBytes, renderedBytes));
  const double bytesPerCharacter = double(renderedBytes) / double(renderedCharacters);
  return (notHeard + bytesPerCharacter * double(charactersLeft)) / kBytesPerSecond;
}

std::optional<double> ExtrapolateSecondsLeft(double secondsSpent, std::size_t charactersDone,
                                             std::size_t charactersLeft) {
  if (charactersDone == 0) return std::nullopt;
  return secondsSpent / double(charactersDone) * double(charactersLeft);
}

std::string ClockText(double seconds) {
  const long long whole = std::llround(std::max(0.0, seconds));
  char text[40];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace vemora
