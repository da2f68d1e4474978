#include "resampler.h"

#include <soxr.h>

#include <cmath>
#include <string>
#include <utility>

#include "failure.h"
#include "vemora_speech.h"

namespace vemora::speech {

void StreamResampler::Deleter::operator()(soxr* resampler) const noexcept { soxr_delete(resampler); }

StreamResampler::StreamResampler(double inputRate, double outputRate) : ratio_(outputRate / inputRate) {
  soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
  io.flags |= SOXR_NO_DITHER;  // dither is random: the same request must give the same samples
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_error_t error = nullptr;
  soxr_.reset(soxr_create(inputRate, outputRate, 1, &error, &io, &quality, nullptr));
  if (error || !soxr_) {
    soxr_.reset();
    throw SpeechFailure(TTS_ERROR_RESAMPLE, std::string("resampling failed: ") + (error ? error : "no resampler"));
  }
}

void StreamResampler::process(const std::int16_t* input, std::size_t count, std::vector<std::int16_t>& output) {
  // Room for what this input yields and some of what the filter holds back;
  // a flush is drained by calling again until nothing more comes.
  for (;;) {
    const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(count) * ratio_)) + 1024;
    const std::size_t start = output.size();
    output.resize(start + room);
    std::size_t used = 0;
    std::size_t made = 0;
    const soxr_error_t error = soxr_process(soxr_.get(), input, count, &used, output.data() + start, room, &made);
    output.resize(start + made);
    if (error) throw SpeechFailure(TTS_ERROR_RESAMPLE, std::string("resampling failed: ") + error);
    if (input) {
      input += used;
      count -= used;
      if (count == 0) return;
    } else if (made < room) {
      return;  // flushed
    }
  }
}

void StreamResampler::convert(std::span<const std::int16_t> input, std::vector<std::int16_t>& output) {
  if (!input.empty()) process(input.data(), input.size(), output);
}

void StreamResampler::finish(std::vector<std::int16_t>& output) { process(nullptr, 0, output); }

void StreamResampler::restart() {
  if (const soxr_error_t error = soxr_clear(soxr_.get()))
    throw SpeechFailure(TTS_ERROR_RESAMPLE, std::string("resampling failed: ") + error);
}

ResamplingPipeline::ResamplingPipeline(double inputRate, double outputRate)
    : resampler_(inputRate, outputRate), worker_([this](std::stop_token stop) { run(stop); }) {}

ResamplingPipeline::~ResamplingPipeline() {
  worker_.request_stop();
  wake_.notify_all();
}  // worker_ joins here, before the fields it uses go

std::unique_lock<std::mutex> ResamplingPipeline::waitUntilIdle() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return !streaming_; });
  return lock;
}

void ResamplingPipeline::begin() {
  std::unique_lock lock = waitUntilIdle();  // a cancelled stream may still be draining
  resampler_.restart();
  output_.clear();
  pending_.clear();
  failure_ = nullptr;
  inputEnded_ = false;
  streaming_ = true;
}

void ResamplingPipeline::add(std::span<const std::int16_t> samples) {
  bool enough = false;
  {
    const std::lock_guard lock(mutex_);
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    enough = pending_.size() >= kBatchSamples;
  }
  // eSpeak hands over a few milliseconds of audio at a time; waking the
  // worker for each would cost more in switches than the batch costs.
  if (enough) wake_.notify_all();
}

std::vector<std::int16_t> ResamplingPipeline::finish() {
  {
    const std::lock_guard lock(mutex_);
    inputEnded_ = true;
  }
  wake_.notify_all();
  const std::unique_lock lock = waitUntilIdle();
  if (failure_) std::rethrow_exception(failure_);
  // A copy made here, so the buffer keeps its room for the next stream.
  return {output_.begin(), output_.end()};
}

void ResamplingPipeline::cancel() {
  {
    const std::lock_guard lock(mutex_);
    pending_.clear();
    inputEnded_ = true;
  }
  wake_.notify_all();
  waitUntilIdle();
}

void ResamplingPipeline::run(std::stop_token stop) {
  std::vector<std::int16_t> batch;
  for (;;) {
    bool last = false;
    {
      std::unique_lock lock(mutex_);
      const bool work =
          wake_.wait(lock, stop, [this] { return streaming_ && (pending_.size() >= kBatchSamples || inputEnded_); });
      if (!work) return;  // stopping
      batch.swap(pending_);
      pending_.clear();
      last = inputEnded_;
    }
    std::exception_ptr failure;
    try {
      resampler_.convert(batch, output_);
      if (last) resampler_.finish(output_);
    } catch (...) {
      failure = std::current_exception();
      last = true;
    }
    if (!last) continue;
    {
      const std::lock_guard lock(mutex_);
      failure_ = failure;
      streaming_ = false;
    }
    wake_.notify_all();
  }
}

}  // namespace vemora::speech
