#pragma once
// For a stand-in loaded by a child process (vemora-say run by a test): when
// the environment variable names a file, every log line is also appended to
// it at once, so the test reads what the child called, even after a crash.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace vemora::fakes {

class LogFile {
 public:
  explicit LogFile(const char* variable) {
    if (const char* path = std::getenv(variable); path && path[0] != '\0') {
      fd_ = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    }
  }
  // One whole line per write, so lines of several threads never interleave.
  void Append(const std::string& line) const {
    if (fd_ >= 0) [[maybe_unused]]
      const auto written = ::write(fd_, line.data(), line.size());
  }

 private:
  int fd_ = -1;  // left open until the process ends
};

}  // namespace vemora::fakes
