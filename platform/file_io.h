#pragma once
// Whole reads and writes on file descriptors, and a descriptor closed at the
// end of its scope: the loops every file writer and reader of ours needs
// (short counts and EINTR), written once.
//
// Threads: any.

#include <cstddef>
#include <limits>
#include <span>
#include <string>

namespace vemora::platform {

// Closes the descriptor it holds (if any) when it goes.
struct ScopedFd {
  int fd = -1;
  ScopedFd() = default;
  explicit ScopedFd(int descriptor) : fd(descriptor) {}
  ~ScopedFd();
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
};

// Writes all of `data`; false, with errno set, when a write fails.
bool writeAll(int fd, std::span<const std::byte> data);

enum class ReadToEnd {
  complete,   // everything up to the end is in `bytes`
  failed,     // a read failed; errno is set
  overLimit,  // more than `limit` bytes came; `bytes` holds what was read
};
// Appends what `fd` holds up to its end (a file, a pipe or a terminal alike).
ReadToEnd readToEnd(int fd, std::string& bytes, std::size_t limit = std::numeric_limits<std::size_t>::max());

}  // namespace vemora::platform
