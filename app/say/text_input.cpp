#include "app/say/text_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "app/say/say_error.h"
#include "platform/file_io.h"
#include "speech/text_file_decoder.h"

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
  if (platform::readToEnd(fd, text) != platform::ReadToEnd::complete) throw SayError(cannotRead(what));
  return text;
}

std::string readFile(const std::string& path) {
  const std::string what = "the text file \"" + path + "\"";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw SayError(cannotRead(what));
  const platform::ScopedFd closer{fd};
  return readAll(fd, what);
}

std::string readStandardInput() { return readAll(STDIN_FILENO, "standard input"); }

// The text of a file or of standard input as UTF-8, in the encoding given
// or the one detected; bytes that do not decode end the run.
std::string decoded(const std::string& bytes, const SayOptions& options, const std::string& what) {
  DecodedText text = DecodeText(bytes, options.inputEncoding);
  if (!text.ok()) throw SayError("cannot read " + what + ": " + text.error->message);
  return std::move(text.utf8);
}

}  // namespace

std::string ReadText(const SayOptions& options) {
  if (!options.words.empty() || options.textAfterDoubleDash) {
    // The terminal's own text: UTF-8, not detected.
    std::string text = joinWords(options.words);
    if (const auto bad = FirstInvalidUtf8Byte(text)) {
      throw SayError("the text given as arguments is not valid UTF-8: byte offset " + std::to_string(*bad));
    }
    return text;
  }
  // Several files come only with --output-dir, whose batch reads each alone.
  if (!options.textFiles.empty()) {
    const std::string& file = options.textFiles.front();
    return decoded(readFile(file), options, "the text file \"" + file + "\"");
  }
  return decoded(readStandardInput(), options, "standard input");
}

}  // namespace vemora::say
