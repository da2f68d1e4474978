// Sample-rate conversion of 16-bit mono audio (libsoxr).
#ifndef VEMORA_SPEECH_RESAMPLER_H
#define VEMORA_SPEECH_RESAMPLER_H

#include <cstdint>
#include <span>
#include <vector>

namespace vemora::speech {

// Converts mono 16-bit samples from one rate to another at high quality.
// Throws SpeechFailure (TTS_ERROR_RESAMPLE) when libsoxr reports an error.
std::vector<std::int16_t> resample(std::span<const std::int16_t> input, double inputRate, double outputRate);

}  // namespace vemora::speech

#endif
