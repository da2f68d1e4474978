#include "user_dictionary.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "utf8.h"

namespace vemora::speech::reading {
namespace {

struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

struct FileText {
  std::string text;
  std::string problem;   // why it was not read; empty when it was
  bool missing = false;  // no such file (or a file where a folder should be): not a problem
};

FileText refused(std::string problem, bool missing = false) { return {{}, std::move(problem), missing}; }
FileText readFailure(int error) {
  return refused(std::string("cannot be read: ") + std::strerror(error), error == ENOENT || error == ENOTDIR);
}

FileText readRegularFile(const std::filesystem::path& path) {
  constexpr std::size_t kLimit = UserDictionary::kMaxBytes;
  static_assert(kLimit % (1 << 20) == 0, "the limit is said in MiB");
  const std::string tooLarge = "larger than " + std::to_string(kLimit >> 20) + " MiB, not read";
  // O_NONBLOCK: opening a FIFO does not wait for a writer. The type is
  // checked on the opened descriptor, so nothing can be swapped in between.
  const Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
  if (file.fd < 0) return readFailure(errno);
  struct stat status {};
  if (::fstat(file.fd, &status) != 0) return readFailure(errno);
  if (!S_ISREG(status.st_mode)) return refused("not a regular file, not read");
  if (static_cast<std::uintmax_t>(status.st_size) > kLimit) return refused(tooLarge);
  // The file may grow while it is read: one byte past the limit tells.
  FileText result;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
    if (got == 0) return result;
    if (got < 0) {
      if (errno == EINTR) continue;
      return readFailure(errno);
    }
    if (result.text.size() + static_cast<std::size_t>(got) > kLimit) return refused(tooLarge);
    result.text.append(buffer, static_cast<std::size_t>(got));
  }
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// A lowercase pinyin syllable with its tone digit; ü becomes v.
bool pinyinSyllable(std::string_view written, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < written.size(); ++i) {
    const char c = written[i];
    if (c >= 'a' && c <= 'z') {
      out += c;
    } else if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (written.substr(i).starts_with("ü") || written.substr(i).starts_with("Ü")) {
      out += 'v';
      ++i;
    } else if (c >= '1' && c <= '5' && i + 1 == written.size() && !out.empty()) {
      out += c;
      return out.size() <= 7;
    } else {
      return false;
    }
  }
  return false;  // no tone digit
}

}  // namespace

UserDictionary UserDictionary::parse(std::string_view text) {
  UserDictionary dictionary;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  int number = 0;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (trim(line).empty() || trim(line).front() == '#') continue;

    auto problem = [&](std::string message) { dictionary.problems_.push_back({number, std::move(message)}); };
    const auto tab = line.find('\t');
    if (tab == std::string_view::npos) {
      problem("no tab between the word and its reading");
      continue;
    }
    const std::string_view word = trim(line.substr(0, tab));
    std::string_view reading = trim(line.substr(tab + 1));
    const std::u32string characters = toU32(word);
    if (characters.empty()) {
      problem("no word before the tab");
      continue;
    }
    bool allHan = true;
    for (const char32_t c : characters) allHan = allHan && isHan(c);
    if (!allHan) {
      problem("the word must be written in Chinese characters only");
      continue;
    }
    if (characters.size() > kMaxWordCharacters) {
      problem("the word is longer than " + std::to_string(kMaxWordCharacters) + " characters");
      continue;
    }
    std::vector<std::string> syllables;
    std::string syllable;
    bool valid = true;
    while (!reading.empty()) {
      const auto blank = reading.find(' ');
      const std::string_view written = reading.substr(0, blank);
      reading = blank == std::string_view::npos ? std::string_view{} : trim(reading.substr(blank + 1));
      if (!pinyinSyllable(written, syllable)) {
        problem("\"" + std::string(written) + "\" is not a pinyin syllable with a tone digit from 1 to 5");
        valid = false;
        break;
      }
      syllables.push_back(syllable);
    }
    if (!valid) continue;
    if (syllables.size() != characters.size()) {
      const auto count = [](std::size_t n, const char* noun) {
        return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
      };
      problem("the reading has " + count(syllables.size(), "syllable") + " for " +
              count(characters.size(), "character"));
      continue;
    }
    dictionary.longest_ = std::max(dictionary.longest_, characters.size());
    dictionary.words_[std::string(word)] = std::move(syllables);  // a later line wins
  }
  return dictionary;
}

UserDictionary UserDictionary::load(const std::filesystem::path& path) {
  std::string text;
  return load(path, text);
}

UserDictionary UserDictionary::load(const std::filesystem::path& path, std::string& text) {
  FileText file = readRegularFile(path);
  text.clear();
  if (file.problem.empty()) {
    UserDictionary dictionary = parse(file.text);
    text = std::move(file.text);
    return dictionary;
  }
  UserDictionary dictionary;
  if (!file.missing) dictionary.problems_.push_back({0, std::move(file.problem)});
  return dictionary;
}

const std::vector<std::string>* UserDictionary::find(std::string_view word) const {
  const auto found = words_.find(word);
  return found == words_.end() ? nullptr : &found->second;
}

bool UserDictionary::hasPrefix(std::string_view prefix) const {
  const auto found = words_.lower_bound(prefix);
  return found != words_.end() && std::string_view(found->first).starts_with(prefix);
}

std::string describe(const std::vector<DictionaryProblem>& problems) {
  std::string text;
  for (const DictionaryProblem& problem : problems)
    text += "line " + std::to_string(problem.line) + ": " + problem.message + "\n";
  return text;
}

}  // namespace vemora::speech::reading
