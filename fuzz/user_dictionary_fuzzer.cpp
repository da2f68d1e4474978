// The user dictionary parser on arbitrary file contents. Every word it
// keeps has one syllable per character and at most the longest length
// allowed, every problem names a line of the file, and an entry never
// changes the reading of a text that does not contain it: everyday
// sentences are read the same with the dictionary as without, unless one of
// its words occurs in them. The cost of reading with it stays bounded.
//
// Input: the dictionary file; after a NUL byte, if any, one more text to
// read alongside the everyday sentences.
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "reading/lexicon.h"
#include "reading/normaliser.h"
#include "reading/reader.h"
#include "reading/user_dictionary.h"
#include "reading/utf8.h"

namespace {

using namespace vemora::speech::reading;

void check(bool condition) {
  if (!condition) std::abort();
}

constexpr std::string_view kSentences[] = {
    "银行行长说，2017年11月22日的利率是3.5%。", "我们用Windows和USB重新调查了12个问题。",
    "他一觉睡到了中午，还差五分钟就到了。",     "你叫什么名字？我的朋友住在那里。",
    "比分是3:1，客服电话400-820-8820。",        "兄弟俩长得一模一样，孩子们兴高采烈地回家了。",
};

double cpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::string line(const Reader& reader, std::string_view text) { return previewLine(reader.read(text, {})); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto nul = input.find('\0');
  const std::string_view file = input.substr(0, nul);
  const std::string_view extra = nul == std::string_view::npos ? std::string_view{} : input.substr(nul + 1);

  const UserDictionary dictionary = UserDictionary::parse(file);
  check(dictionary.longestWord() <= UserDictionary::kMaxWordCharacters);
  const int lines = static_cast<int>(std::count(file.begin(), file.end(), '\n')) + 1;
  for (const DictionaryProblem& problem : dictionary.problems()) {
    check(problem.line >= 1 && problem.line <= lines);
    check(!problem.message.empty());
  }

  // The words it kept, found again by their lines' first field.
  std::vector<std::string> kept;
  std::string_view rest = file;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view text = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    const auto tab = text.find('\t');
    if (tab == std::string_view::npos) continue;
    // The parser trims blanks and carriage returns around the word.
    std::string_view field = text.substr(0, tab);
    if (field.starts_with("\xEF\xBB\xBF")) field.remove_prefix(3);
    while (!field.empty() && (field.front() == ' ' || field.front() == '\r')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\r')) field.remove_suffix(1);
    const std::string word(field);
    if (const auto* syllables = dictionary.find(word)) {
      check(syllables->size() == toU32(word).size());
      check(syllables->size() <= UserDictionary::kMaxWordCharacters);
      kept.push_back(word);
    }
  }

  const Reader plain(Lexicon::builtin());
  const Reader own(Lexicon::builtin(), &dictionary);
  std::vector<std::string_view> texts(std::begin(kSentences), std::end(kSentences));
  if (!extra.empty()) texts.push_back(extra);
  // The sentences without a dictionary, read once.
  static const std::vector<std::string> plainLines = [&] {
    std::vector<std::string> lines;
    for (const std::string_view text : kSentences) lines.push_back(line(plain, text));
    return lines;
  }();
  for (std::size_t t = 0; t < texts.size(); ++t) {
    const std::string_view text = texts[t];
    const double start = cpuSeconds();
    const std::string withDictionary = line(own, text);
    check(cpuSeconds() - start < 0.05 + 5e-5 * static_cast<double>(text.size()));
    // What the segmenter sees: the text with its numbers written out.
    const std::string written = joinedText(normalise(text, {}));
    bool contains = false;
    for (const std::string& word : kept) contains = contains || written.find(word) != std::string::npos;
    if (!contains) check(withDictionary == (t < plainLines.size() ? plainLines[t] : line(plain, text)));
  }
  return 0;
}
