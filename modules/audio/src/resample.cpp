#include "resample.h"

#include "decode.h"

#include <soxr.h>

namespace vemora::audio {

std::optional<Pcm> resampleTo(Pcm pcm, uint32_t rate) {
  if (pcm.rate == rate) return pcm;
  if (pcm.rate == 0 || rate == 0 || pcm.channels == 0) return std::nullopt;
  const uint64_t inFrames = pcm.frames();
  // soxr flushes its filter tail in one shot, so the output is the full
  // length; a few frames of room cover rounding.
  const uint64_t outCapacity = inFrames * rate / pcm.rate + 16;
  // Refused before anything is allocated: a low-rate source grows by the
  // ratio of the rates.
  if (outCapacity > maxStreamSamples / pcm.channels) return std::nullopt;
  Pcm out;
  out.rate = rate;
  out.channels = pcm.channels;
  out.samples.resize(static_cast<size_t>(outCapacity * pcm.channels));

  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  // soxr dithers 16-bit output with noise seeded from the clock; without it
  // the same request gives the same samples, and silence stays silent.
  io.flags |= SOXR_NO_DITHER;
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  size_t consumed = 0;
  size_t produced = 0;
  const soxr_error_t error =
      soxr_oneshot(pcm.rate, rate, pcm.channels, pcm.samples.data(), static_cast<size_t>(inFrames), &consumed,
                   out.samples.data(), static_cast<size_t>(outCapacity), &produced, &io, &quality, nullptr);
  if (error != nullptr || produced == 0) return std::nullopt;
  out.samples.resize(produced * pcm.channels);
  return out;
}

}  // namespace vemora::audio
