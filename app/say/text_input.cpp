#include "app/say/text_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "app/say/say_error.h"

namespace vemora::say {
namespace {

std::string joinWords(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty() || &word != &words.front()) text += ' ';
    text += word;
  }
  return text;
}

std::string readFile(const std::string& path) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    throw SayError("cannot read the text file \"" + path + "\": " + std::strerror(errno ? errno : ENOENT));
  }
  std::ostringstream content;
  content << file.rdbuf();
  // A folder opens but reads nothing and fails; an empty file reads fine.
  if (file.bad() || (file.fail() && !file.eof())) {
    throw SayError("cannot read the text file \"" + path + "\"" + (errno ? std::string(": ") + std::strerror(errno) : ""));
  }
  return content.str();
}

std::string readStandardInput() {
  std::string text;
  char buffer[65536];
  std::size_t count = 0;
  while ((count = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) text.append(buffer, count);
  if (std::ferror(stdin)) throw SayError(std::string("cannot read standard input: ") + std::strerror(errno));
  return text;
}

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
