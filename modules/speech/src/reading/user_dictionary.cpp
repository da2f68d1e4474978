#include "user_dictionary.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "utf8.h"

namespace vemora::speech::reading {
namespace {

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
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return {};
  std::ifstream file(path, std::ios::binary);
  if (!file || std::filesystem::is_directory(path, error)) {
    UserDictionary dictionary;
    dictionary.problems_.push_back({0, "cannot read " + path.string()});
    return dictionary;
  }
  const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return parse(text);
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
