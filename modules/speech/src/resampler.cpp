#include "resampler.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "failure.h"
#include "vemora_speech.h"

namespace vemora::speech {

std::vector<std::int16_t> resample(std::span<const std::int16_t> input, double inputRate, double outputRate) {
  if (input.empty()) return {};
  if (inputRate == outputRate) return {input.begin(), input.end()};

  // One extra sample leaves room for rounding; the final size is what soxr made.
  std::vector<std::int16_t> output(
      static_cast<std::size_t>(std::ceil(static_cast<double>(input.size()) * outputRate / inputRate)) + 1);
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;  // dither is random: the same request must give the same samples
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  std::size_t used = 0;
  std::size_t made = 0;
  // soxr_oneshot owns its converter for the length of the call: no handle escapes.
  const soxr_error_t error = soxr_oneshot(inputRate, outputRate, 1, input.data(), input.size(), &used, output.data(),
                                          output.size(), &made, &io, &quality, nullptr);
  if (error) throw SpeechFailure(TTS_ERROR_RESAMPLE, std::string("resampling failed: ") + error);
  output.resize(made);
  return output;
}

}  // namespace vemora::speech
