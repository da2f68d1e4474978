#pragma once
// The module's side of the pipe pair to Speech Dispatcher: whole replies and
// events written at once, so an event never lands inside a reply, and lines
// read one at a time.
//
// Threads: ModuleWire::send from any thread; LineReader on one thread.

#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vemora::sd {

class ModuleWire {
 public:
  explicit ModuleWire(int fd) : fd_(fd) {}
  // Writes `text` (one or more lines, each ending in "\n") in one piece.
  // False when the server is gone.
  bool send(std::string_view text);

 private:
  std::mutex mutex_;
  int fd_;
};

// The 705 AUDIO event for 16-bit little-endian mono audio at `sampleRate`:
// its header lines, "705-AUDIO", a NUL, the samples with every "\n" and
// 0x7D escaped (0x7D, then the byte with bit 5 inverted), "\n" and
// "705 AUDIO\n".
std::string audioEvent(std::span<const std::byte> samples, int sampleRate);

class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line without its "\n"; nullopt at the end of input. A last
  // line without "\n" still counts.
  std::optional<std::string> next();

 private:
  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool ended_ = false;
};

}  // namespace vemora::sd
