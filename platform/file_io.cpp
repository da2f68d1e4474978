#include "platform/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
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

std::string_view fileNameStartWithin(std::string_view name, std::size_t otherBytes) {
  if (otherBytes >= NAME_MAX) return {};
  std::size_t keep = std::min<std::size_t>(name.size(), NAME_MAX - otherBytes);
  // Not inside a character: back over its continuation bytes to its start.
  if (keep < name.size()) {
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0u) == 0x80u) --keep;
  }
  return name.substr(0, keep);
}

bool nameWithoutReplacing(const char* temporary, const char* name, LinkCall link) {
  if (link(temporary, name) == 0) {
    ::unlink(temporary);
    return true;
  }
  // EPERM: the file system makes no hard links.
  if (errno != EPERM) return false;
  return ::renameat2(AT_FDCWD, temporary, AT_FDCWD, name, RENAME_NOREPLACE) == 0;
}

}  // namespace vemora::platform
