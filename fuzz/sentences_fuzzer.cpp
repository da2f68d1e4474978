// The sentence splitter, the cutting of long sentences and the text search
// on arbitrary bytes. The sentences and the pieces joined give back the
// text, each sentence but the last ends with "。" and holds no other, no
// piece is longer than its limit; TextBetween's cut is a part of the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "speech/sentence_splitter.h"
#include "speech/spoken_pieces.h"
#include "speech/text_between.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto sentences = vemora::SplitSentences(input);
  check(!sentences.empty());
  std::string joined;
  for (std::size_t i = 0; i < sentences.size(); ++i) {
    const std::string& sentence = sentences[i];
    const std::size_t stop = sentence.find(vemora::kFullStop);
    if (i + 1 < sentences.size()) {
      check(stop == sentence.size() - vemora::kFullStop.size());
    } else {
      check(stop == std::string::npos || stop == sentence.size() - vemora::kFullStop.size());
    }
    joined += sentence;
  }
  check(joined == input);

  // Long sentences cut into pieces: joined they give back the sentence, and
  // the first piece keeps to its own limit.
  const std::size_t limit = 1 + (size > 0 ? data[size - 1] % 16 : 0);
  const std::size_t first = 1 + (size > 1 ? data[size - 2] % 16 : 0);
  std::string pieces;
  for (const std::string& piece : vemora::CutLongSentence(input, limit, first)) {
    check(!piece.empty() || input.empty());
    check(piece.size() <= 4 * (pieces.empty() ? std::min(first, limit) : limit));
    pieces += piece;
  }
  check(pieces == input);

  // The first bytes choose a start position and case folding; the rest is
  // text, start marker and end marker, separated by zero bytes.
  if (size < 2) return 0;
  const int startPosition = static_cast<int>(static_cast<std::int8_t>(data[0]));
  const bool caseInsensitive = (data[1] & 1) != 0;
  std::string_view rest = input.substr(2);
  std::string_view parts[3];
  for (int i = 0; i < 2; ++i) {
    const std::size_t zero = rest.find('\0');
    parts[i] = rest.substr(0, zero);
    rest = zero == std::string_view::npos ? std::string_view() : rest.substr(zero + 1);
  }
  parts[2] = rest;
  const std::string cut = vemora::TextBetween(parts[0], parts[1], parts[2], startPosition, caseInsensitive);
  check(cut.empty() || parts[0].find(cut) != std::string_view::npos);
  const int found = vemora::FindText(parts[0], parts[1], startPosition, caseInsensitive);
  check(found == -1 || (found >= 1 && static_cast<std::size_t>(found) <= parts[0].size() + 1));
  return 0;
}
