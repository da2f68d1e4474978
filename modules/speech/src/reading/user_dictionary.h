// The user's own readings: a UTF-8 text of "word<TAB>reading" lines, the
// reading in pinyin syllables with tone digits (ü written v or ü), one per
// character of the word, separated by blanks. Its words override the
// built-in readings and join the segmenter. Blank lines and lines starting
// with "#" are skipped; a line that cannot be used is skipped and reported
// with its number. It is read at login, so only a regular file of at most
// kMaxBytes is read, and a word is at most kMaxWordCharacters long (the
// segmenter tries every word length up to the longest word at every
// character).
#ifndef VEMORA_SPEECH_READING_USER_DICTIONARY_H
#define VEMORA_SPEECH_READING_USER_DICTIONARY_H

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vemora::speech::reading {

struct DictionaryProblem {
  int line = 0;  // 1-based; 0 for the file as a whole
  std::string message;
};

class UserDictionary {
 public:
  static constexpr std::size_t kMaxBytes = std::size_t{1} << 20;
  static constexpr std::size_t kMaxWordCharacters = 32;

  // Reads the text of a dictionary file.
  static UserDictionary parse(std::string_view text);
  // Reads a file. A missing file is an empty dictionary without problems;
  // one that cannot be read, is not a regular file (a FIFO, a device, a
  // folder) or is larger than kMaxBytes gives an empty dictionary with a
  // problem on line 0. Never waits for a writer.
  static UserDictionary load(const std::filesystem::path& path);
  // The same, and the text it read ("" when it read none) into `text`.
  static UserDictionary load(const std::filesystem::path& path, std::string& text);

  // The syllables of a word, or nullptr.
  const std::vector<std::string>* find(std::string_view word) const;
  bool hasPrefix(std::string_view prefix) const;
  std::size_t longestWord() const { return longest_; }  // in characters
  std::size_t size() const { return words_.size(); }
  const std::vector<DictionaryProblem>& problems() const { return problems_; }

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> words_;
  std::vector<DictionaryProblem> problems_;
  std::size_t longest_ = 0;
};

// "line 3: ..." lines, one per problem, each ending in a newline.
std::string describe(const std::vector<DictionaryProblem>& problems);

}  // namespace vemora::speech::reading

#endif
