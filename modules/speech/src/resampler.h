// Sample-rate conversion of 16-bit mono audio (libsoxr).
#ifndef VEMORA_SPEECH_RESAMPLER_H
#define VEMORA_SPEECH_RESAMPLER_H

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

struct soxr;

namespace vemora::speech {

// Converts one stream of samples from one rate to another at high quality,
// piece by piece. Without dither: the same input gives the same output
// however it is cut into pieces. One thread at a time.
class StreamResampler {
 public:
  // Throws SpeechFailure (TTS_ERROR_RESAMPLE) when libsoxr refuses.
  StreamResampler(double inputRate, double outputRate);

  // Appends the output the filter can give for the next input samples.
  void convert(std::span<const std::int16_t> input, std::vector<std::int16_t>& output);
  // Appends what the filter still holds: the end of the stream.
  void finish(std::vector<std::int16_t>& output);
  // Makes the resampler ready for a new stream, keeping its filter.
  void restart();

 private:
  struct Deleter {
    void operator()(soxr* resampler) const noexcept;
  };
  void process(const std::int16_t* input, std::size_t count, std::vector<std::int16_t>& output);

  double ratio_;
  std::unique_ptr<soxr, Deleter> soxr_;
};

// Resamples on a thread of its own while the samples are being made, so
// that eSpeak and the resampler share a sentence's work between two cores.
// The producing thread converts for itself whenever the worker lags (it may
// not get a core on a busy machine) and at the end of a stream, so it never
// waits for a thread that is not running. The thread and the buffers last
// from one stream to the next. begin(), add(), finish() and cancel() on one
// producing thread at a time.
class ResamplingPipeline {
 public:
  // Throws SpeechFailure (TTS_ERROR_RESAMPLE) when libsoxr refuses.
  ResamplingPipeline(double inputRate, double outputRate);
  ~ResamplingPipeline();
  ResamplingPipeline(const ResamplingPipeline&) = delete;
  ResamplingPipeline& operator=(const ResamplingPipeline&) = delete;

  // Starts a new stream.
  void begin();
  // Hands the next samples of the stream over.
  void add(std::span<const std::int16_t> samples);
  // Converts what is left; returns the whole output of the stream. Throws
  // what the conversion threw. `progress`, when given, is called between
  // pieces of what is left: a worker that lagged far behind on a busy
  // machine may leave seconds of work.
  std::vector<std::int16_t> finish(const std::function<void()>& progress = {});
  // Ends the stream without its output.
  void cancel();

 private:
  static constexpr std::size_t kBatchSamples = 8192;             // the worker converts at least this much at a time
  static constexpr std::size_t kLagSamples = 4 * kBatchSamples;  // then the producer converts itself
  static constexpr std::size_t kPieceSamples = 8 * kBatchSamples;  // between two calls of finish's progress

  void run(std::stop_token stop);
  // Converts everything pending (and ends the stream when `last`) on the
  // calling thread. Called with `lock` held and no conversion running;
  // returns with it held.
  void convertPending(std::unique_lock<std::mutex>& lock, bool last, const std::function<void()>& progress = {});

  StreamResampler resampler_;         // used only by the thread that set converting_
  std::vector<std::int16_t> output_;  // likewise
  std::vector<std::int16_t> batch_;   // likewise
  std::mutex mutex_;                  // guards the fields below
  std::condition_variable_any wake_;
  std::vector<std::int16_t> pending_;  // handed over, not yet converted
  bool streaming_ = false;             // between begin() and finish() or cancel()
  bool converting_ = false;            // a thread is converting a batch
  std::exception_ptr failure_;         // what a conversion on the worker threw
  std::jthread worker_;                // last: starts when everything above exists
};

}  // namespace vemora::speech

#endif
