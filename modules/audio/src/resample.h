// Bringing decoded audio to the output device's rate.
#pragma once

#include "pcm.h"

#include <optional>

namespace vemora::audio {

// Returns the audio at `rate`, same channels. Audio already at that rate is
// passed through untouched. Empty when the resampler fails or the result
// would hold more than maxStreamSamples. Any thread.
std::optional<Pcm> resampleTo(Pcm pcm, uint32_t rate);

}  // namespace vemora::audio
