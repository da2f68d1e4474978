// The process-wide audio engine: the output device, the table of open
// streams and the master volume.
#pragma once

#include "device.h"
#include "stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <vector>

namespace vemora::audio {

// Every member may be called from any thread at once. Two locks: the
// lifecycle lock orders init and shutdown; the table lock guards the streams,
// the volume and the mix buffer and is the only one the audio thread takes.
class Engine {
 public:
  static Engine& instance();
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // Opens the device; false when already open or no device opens.
  bool init(int deviceIndex, uint32_t rate);
  // Closes the device and drops every stream; false when not open.
  bool shutdown();

  // What a new stream must be made for, taken before the slow decode.
  struct Target {
    uint32_t rate;
    uint64_t session;
  };
  [[nodiscard]] std::optional<Target> target() const;
  // Enters a stream made for `session`; 0 when that session has ended or
  // the handles are used up. Handles rise and are never given twice.
  uint32_t add(std::unique_ptr<Stream> stream, uint64_t session);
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
  // Negative when the device is not open.
  [[nodiscard]] float volume() const;

 private:
  Engine() = default;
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
};

}  // namespace vemora::audio
