#include "resampler.h"

#include <pthread.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <csignal>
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
  // libsoxr grows its internal buffers by what one call needs, a realloc at
  // a time, so a whole sentence handed over at once costs a copy of its
  // buffers per step; bounded steps keep them small.
  constexpr std::size_t kMostInputPerCall = 8192;
  // Room for what this input yields and some of what the filter holds back;
  // a flush is drained by calling again until nothing more comes.
  for (;;) {
    const std::size_t step = std::min(count, kMostInputPerCall);
    const std::size_t room = static_cast<std::size_t>(std::ceil(static_cast<double>(step) * ratio_)) + 1024;
    const std::size_t start = output.size();
    output.resize(start + room);
    std::size_t used = 0;
    std::size_t made = 0;
    const soxr_error_t error = soxr_process(soxr_.get(), input, step, &used, output.data() + start, room, &made);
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

void ResamplingPipeline::begin() {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return !converting_; });
  resampler_.restart();
  output_.clear();
  pending_.clear();
  failure_ = nullptr;
  streaming_ = true;
}

void ResamplingPipeline::add(std::span<const std::int16_t> samples) {
  std::unique_lock lock(mutex_);
  pending_.insert(pending_.end(), samples.begin(), samples.end());
  if (pending_.size() < kBatchSamples) return;
  if (pending_.size() >= kLagSamples && !converting_ && !failure_) {
    convertPending(lock, false);  // the worker is not keeping up
    return;
  }
  lock.unlock();
  wake_.notify_all();
}

std::vector<std::int16_t> ResamplingPipeline::finish(const std::function<void()>& progress) {
  std::unique_lock lock(mutex_);
  wake_.wait(lock, [this] { return !converting_; });  // a batch in hand is finished first
  streaming_ = false;
  if (failure_) std::rethrow_exception(failure_);
  convertPending(lock, true, progress);
  // A copy made here, so the buffer keeps its room for the next stream.
  return {output_.begin(), output_.end()};
}

void ResamplingPipeline::cancel() {
  std::unique_lock lock(mutex_);
  streaming_ = false;
  pending_.clear();
  wake_.wait(lock, [this] { return !converting_; });
}

void ResamplingPipeline::convertPending(std::unique_lock<std::mutex>& lock, bool last,
                                        const std::function<void()>& progress) {
  converting_ = true;
  batch_.swap(pending_);
  pending_.clear();
  lock.unlock();
  std::exception_ptr failure;
  try {
    // In pieces when someone follows the progress; the output is the same
    // however the input is cut.
    const std::span<const std::int16_t> all(batch_);
    const std::size_t piece = progress ? kPieceSamples : all.size();
    for (std::size_t from = 0; from < all.size(); from += piece) {
      resampler_.convert(all.subspan(from, std::min(piece, all.size() - from)), output_);
      if (progress) progress();
    }
    if (last) resampler_.finish(output_);
  } catch (...) {
    failure = std::current_exception();
  }
  lock.lock();
  converting_ = false;
  wake_.notify_all();
  if (failure) std::rethrow_exception(failure);
}

void ResamplingPipeline::run(std::stop_token stop) {
  // A name of its own, so the program's threads can be told from it; and
  // signals are the program's business: they go to its own threads.
  pthread_setname_np(pthread_self(), "vemora-resample");
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::unique_lock lock(mutex_);
  for (;;) {
    const bool work = wake_.wait(
        lock, stop, [this] { return streaming_ && !converting_ && !failure_ && pending_.size() >= kBatchSamples; });
    if (!work) return;  // stopping
    try {
      convertPending(lock, false);
    } catch (...) {
      failure_ = std::current_exception();  // finish() reports it
    }
  }
}

}  // namespace vemora::speech
