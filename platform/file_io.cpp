#include "platform/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace vemora::platform {

ScopedFd::~ScopedFd() {
  if (fd >= 0) ::close(fd);
}

bool writeAll(int fd, std::span<const std::byte> data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data = data.subspan(static_cast<std::size_t>(n));
  }
  return true;
}

ReadToEnd readToEnd(int fd, std::string& bytes, std::size_t limit) {
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      bytes.append(buffer, static_cast<std::size_t>(count));
      if (bytes.size() > limit) return ReadToEnd::overLimit;
    } else if (count == 0) {
      return ReadToEnd::complete;
    } else if (errno != EINTR) {
      return ReadToEnd::failed;
    }
  }
}

}  // namespace vemora::platform
