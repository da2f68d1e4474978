#include "speech/sentence_splitter.h"

#include "speech/regex_matcher.h"
#include "speech/text_between.h"

namespace vemora {

std::vector<std::string> SplitSentences(std::string_view text) {
  RegexMatcher matcher;
  matcher.Search("[。]", text);
  const int count = matcher.MatchCount();
  if (count == 0) return {std::string(text)};

  std::vector<std::string> sentences;
  sentences.reserve(static_cast<size_t>(count) + 1);
  sentences.push_back(TextBetween(text, "", kFullStop) + std::string(kFullStop));

  int position = -1;
  matcher.MatchText(1, &position);
  size_t sentenceStart = static_cast<size_t>(position) - 1 + kFullStop.size();
  for (int i = 2; i <= count; ++i) {
    matcher.MatchText(i, &position);
    const size_t stop = static_cast<size_t>(position) - 1;
    std::string sentence(text.substr(sentenceStart, stop - sentenceStart));
    sentence += kFullStop;
    sentences.push_back(std::move(sentence));
    sentenceStart = stop + kFullStop.size();
  }
  // What follows the last full stop is the user's text too.
  if (sentenceStart < text.size()) sentences.emplace_back(text.substr(sentenceStart));
  return sentences;
}

}  // namespace vemora
