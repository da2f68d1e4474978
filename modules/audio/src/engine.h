// The audio engine: the output device, the table of open streams and the
// master volume. The module's C interface drives the one process-wide
// engine; tests make engines of their own without a device and mix them
// step by step.
#pragma once

#include "device.h"
#include "mixer.h"
#include "stream.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

namespace vemora::audio {

// Every member may be called from any thread at once. Two locks: the
// lifecycle lock orders init and shutdown; the table lock guards the streams,
// the volume and the mix buffer and is the only one the audio thread takes.
class Engine {
 public:
  // The engine behind the module's C interface.
  static Engine& instance();

  Engine() = default;
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Opens the device; false when already open or no device opens.
  bool init(int deviceIndex, uint32_t rate);
  // Opens the engine at `rate` with no device: nothing is mixed unless mix()
  // is called. False when already open.
  bool initWithoutDevice(uint32_t rate);
  // Closes the device and drops every stream; false when not open.
  bool shutdown();

  // Decodes an encoded image (or the bytes [offset, offset + length) of a
  // file, length 0 meaning to its end), brings it to the device rate and
  // enters it. 0 when the engine is not open, the data is not audio or the
  // stream would be larger than one stream may be. The image is only read
  // during the call; blocks while it is decoded.
  uint32_t openImage(std::span<const std::byte> image);
  uint32_t openFile(const char* path, uint64_t offset, uint64_t length);

  // Removes a stream at once; the next mix no longer sees it.
  bool release(uint32_t handle);

  // Runs `action` on the stream under the table lock; empty when the handle
  // names no stream.
  template <class Action>
  auto withStream(uint32_t handle, Action&& action) {
    using Result = std::invoke_result_t<Action, Stream&>;
    std::lock_guard lock(table_);
    const auto found = streams_.find(handle);
    return found == streams_.end() ? std::optional<Result>() : std::optional<Result>(action(*found->second));
  }

  bool setVolume(float volume);
  // Negative when the engine is not open.
  [[nodiscard]] float volume() const;
  // The mixing rate; 0 when the engine is not open.
  [[nodiscard]] uint32_t rate() const;

  // Writes the next stretch of the mix as heard at `now` into `out`
  // (interleaved stereo 16-bit) and moves every playing stream on. The
  // device's audio thread calls it; on an engine without a device, the
  // caller does.
  void mix(std::span<int16_t> out, Stream::Clock::time_point now);

 private:
  // What a new stream must be made for, taken before the slow decode.
  struct Target {
    uint32_t rate;
    uint64_t session;
  };
  [[nodiscard]] std::optional<Target> target() const;
  // Enters a stream made for `session`; 0 when that session has ended or
  // the handles are used up. Handles rise and are never given twice.
  uint32_t add(std::unique_ptr<Stream> stream, uint64_t session);
  uint32_t addDecoded(std::optional<Pcm> pcm, const Target& target);
  bool open(std::unique_ptr<OutputDevice> device, uint32_t rate, size_t bufferFrames);
  static void fill(void* self, std::span<int16_t> out);

  std::mutex lifecycle_;
  mutable std::mutex table_;
  std::unique_ptr<OutputDevice> device_;
  bool open_ = false;
  uint32_t rate_ = 0;
  uint64_t session_ = 0;  // changes at every init and shutdown
  uint32_t nextHandle_ = 1;
  float volume_ = 1.0f;
  std::map<uint32_t, std::unique_ptr<Stream>> streams_;
  std::vector<float> mix_;
  MixLimiter limiter_;  // set up for the device's rate at open
};

}  // namespace vemora::audio
