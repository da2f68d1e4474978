/*
 * Keeps the table of open streams, each decoded and resampled to the mixing rate, and mixes them
 * for the device. `init` or `initWithoutDevice` opens a session, and `shutdown` ends it and drops
 * every stream. Opening a stream reads the rate and session under the table lock, then decodes and
 * resamples without holding any lock. The stream is then entered only if that same session is
 * still open, so audio made for an earlier rate is never entered. `mix` is the only member the
 * audio thread runs, and it takes only the table lock.
 */
#include "engine.h"

#include "decode.h"
#include "mixer.h"
#include "resample.h"

#include <algorithm>
#include <cmath>

namespace vemora::audio {

Engine& Engine::instance() {
  // Built on first use and destroyed at process exit, when the destructor's `shutdown` closes the
  // device.
  static Engine engine;
  return engine;
}

// A module unloaded or a process ending with the device still open must not
// leave the audio thread running in our code.
Engine::~Engine() { shutdown(); }

bool Engine::init(int deviceIndex, uint32_t rate) {
  std::lock_guard lifecycle(lifecycle_);
  {
    std::lock_guard lock(table_);
    // Tested before the device is opened, so a second `init` never opens another device.
    if (open_) return false;
  }
  auto device = OutputDevice::open(deviceIndex, rate, &Engine::fill, this);
  if (!device) return false;
  const uint32_t deviceRate = device->rate();
  const size_t bufferFrames = device->bufferFrames();
  if (!open(std::move(device), deviceRate, bufferFrames)) return false;
  // The device opens paused and is started only after the rate, buffer and limiter are set. Its
  // first callback therefore mixes a ready engine.
  device_->start();
  return true;
}

bool Engine::initWithoutDevice(uint32_t rate) {
  std::lock_guard lifecycle(lifecycle_);
  constexpr size_t bufferFrames = 1024;
  return rate != 0 && open(nullptr, rate, bufferFrames);
}

// With the lifecycle lock held.
bool Engine::open(std::unique_ptr<OutputDevice> device, uint32_t rate, size_t bufferFrames) {
  std::lock_guard lock(table_);
  if (open_) return false;
  rate_ = rate;
  mix_.assign(bufferFrames * mixChannels, 0.0f);
  limiter_ = MixLimiter(rate);
  volume_ = 1.0f;
  // A new session makes any decode that began under an earlier one fail in `add`.
  ++session_;
  open_ = true;
  device_ = std::move(device);
  return true;
}

bool Engine::shutdown() {
  std::lock_guard lifecycle(lifecycle_);
  std::unique_ptr<OutputDevice> device;
  std::map<uint32_t, std::unique_ptr<Stream>> streams;
  {
    std::lock_guard lock(table_);
    if (!open_) return false;
    open_ = false;
    ++session_;
    device = std::move(device_);
    // The streams leave the table under the lock. They are destroyed when `shutdown` returns,
    // after the device has closed.
    streams.swap(streams_);
  }
  // Closing waits for the audio thread, which needs the table lock: it is
  // released by now.
  device.reset();
  return true;
}

std::optional<Engine::Target> Engine::target() const {
  std::lock_guard lock(table_);
  if (!open_) return std::nullopt;
  return Target{rate_, session_};
}

uint32_t Engine::add(std::unique_ptr<Stream> stream, uint64_t session) {
  std::lock_guard lock(table_);
  // `nextHandle_` reaches 0 only after wrapping past the largest handle. From then on nothing more
  // opens, so no handle is given twice.
  if (!open_ || session != session_ || nextHandle_ == 0) return 0;
  const uint32_t handle = nextHandle_++;
  streams_.emplace(handle, std::move(stream));
  return handle;
}

uint32_t Engine::addDecoded(std::optional<Pcm> pcm, const Target& target) {
  if (!pcm) return 0;
  const uint32_t rate = pcm->rate;
  const uint32_t channels = pcm->channels;
  const uint64_t frames = pcm->frames();
  // The stream keeps the source rate, channel count and frame count alongside the resampled audio.
  auto audio = resampleTo(std::move(*pcm), target.rate);
  if (!audio) return 0;
  return add(std::make_unique<Stream>(std::move(*audio), rate, channels, frames), target.session);
}

uint32_t Engine::openImage(std::span<const std::byte> image) {
  const auto to = target();
  return to ? addDecoded(decodeImage(image, to->rate), *to) : 0;
}

uint32_t Engine::openFile(const char* path, uint64_t offset, uint64_t length) {
  const auto to = target();
  if (!to) return 0;
  return addDecoded(decodeFile(path, offset, length, to->rate), *to);
}

bool Engine::release(uint32_t handle) {
  std::unique_ptr<Stream> released;
  {
    std::lock_guard lock(table_);
    const auto found = streams_.find(handle);
    if (found == streams_.end()) return false;
    released = std::move(found->second);
    streams_.erase(found);
  }
  return true;  // the audio is freed here, outside the lock
}

bool Engine::setVolume(float volume) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused.
  if (!(volume >= 0.0f && volume <= 1.0f)) return false;
  std::lock_guard lock(table_);
  if (!open_) return false;
  volume_ = volume;
  return true;
}

float Engine::volume() const {
  std::lock_guard lock(table_);
  return open_ ? volume_ : -1.0f;
}

uint32_t Engine::rate() const {
  std::lock_guard lock(table_);
  return open_ ? rate_ : 0;
}

void Engine::fill(void* self, std::span<int16_t> out) { static_cast<Engine*>(self)->mix(out, Stream::Clock::now()); }

void Engine::mix(std::span<int16_t> out, Stream::Clock::time_point now) {
  std::lock_guard lock(table_);
  std::span<float> mix(mix_);
  while (!out.empty()) {
    // The output is mixed in chunks the size of `mix_`. With 512 frames, that is 1024 floats, so a
    // request of 3000 samples goes as 1024, 1024 and 952. `mix_` is empty only before any open,
    // and then the output is silence.
    const size_t count = std::min(out.size(), mix.size());
    if (count == 0) {
      std::fill(out.begin(), out.end(), int16_t{0});
      return;
    }
    const auto chunk = mix.first(count);
    std::fill(chunk.begin(), chunk.end(), 0.0f);
    for (auto& [handle, stream] : streams_) stream->mixInto(chunk, now);
    // Applies the master volume and the limiter, and converts the float chunk to 16-bit output.
    renderMix(chunk, volume_, out.first(count), limiter_);
    out = out.subspan(count);
  }
}

}  // namespace vemora::audio
