#include "app/say/text_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/say/say_error.h"

namespace vemora::say {
namespace {

std::string joinWords(const std::vector<std::string>& words) {
  std::string text;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) text += ' ';
    text += words[i];
  }
  return text;
}

std::string cannotRead(const std::string& what) { return "cannot read " + what + ": " + std::strerror(errno); }

// Reads `fd` to its end (a file, a pipe or a terminal alike).
std::string readAll(int fd, const std::string& what) {
  std::string text;
  char buffer[65536];
  for (;;) {
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    if (count > 0) {
      text.append(buffer, static_cast<std::size_t>(count));
    } else if (count == 0) {
      return text;
    } else if (errno != EINTR) {
      throw SayError(cannotRead(what));
    }
  }
}

std::string readFile(const std::string& path) {
  const std::string what = "the text file \"" + path + "\"";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SayError(cannotRead(what));
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  return readAll(fd, what);
}

std::string readStandardInput() { return readAll(STDIN_FILENO, "standard input"); }

// Editors often start a UTF-8 file with a byte-order mark; it is not text.
std::string withoutByteOrderMark(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  return text;
}

}  // namespace

std::string ReadText(const SayOptions& options) {
  if (!options.words.empty() || options.textAfterDoubleDash) return joinWords(options.words);
  if (options.textFile) return withoutByteOrderMark(readFile(*options.textFile));
  return withoutByteOrderMark(readStandardInput());
}

}  // namespace vemora::say
