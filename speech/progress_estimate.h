#pragma once
// Estimates of the time a long text still takes, from what has been done of
// it so far, counted in the characters that take time to say. Pure
// functions; any thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vemora {

// The characters of a piece that take time to say: all but white space.
std::size_t SpokenCharacters(std::string_view piece);

// Seconds of speech still to hear: the audio rendered but not yet heard,
// plus the characters not yet rendered at the rate of those rendered (16-bit
// audio at 16000 samples a second). None while nothing with characters has
// been rendered.
std::optional<double> EstimateSecondsLeft(std::uint64_t renderedBytes, std::size_t renderedCharacters,
                                          std::size_t charactersLeft, std::uint64_t heardBytes);

// Seconds still to spend on `charactersLeft` at the rate `secondsSpent` took
// for `charactersDone`; none before any character is done.
std::optional<double> ExtrapolateSecondsLeft(double secondsSpent, std::size_t charactersDone,
                                             std::size_t charactersLeft);

// "1:02:03", or "2:03" under an hour; rounded to the second.
std::string ClockText(double seconds);

}  // namespace vemora
