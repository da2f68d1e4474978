#include "speech/spoken_pieces.h"

#include <algorithm>
#include <array>

#include "speech/sentence_splitter.h"
#include "text/utf8.h"

namespace vemora {
namespace {

// The byte length of the character at the start of `text`, as text/utf8.h
// reads them: a well-formed sequence, an ill-formed stretch or a stray byte.
std::size_t characterLength(std::string_view text) { return utf8CharacterAt(text, 0).length; }

constexpr std::array<std::string_view, 16> kClauseMarks = {"，", "、", "；", "：", "！", "？", "…",  ",",
                                                           ";",  ":",  "!",  "?",  " ",  "\n", "\t", "　"};

bool isClauseMark(std::string_view character) {
  for (const std::string_view mark : kClauseMarks) {
    if (character == mark) return true;
  }
  return false;
}

}  // namespace

std::vector<std::string> CutLongSentence(std::string_view sentence, std::size_t maxCharacters,
                                         std::size_t firstCharacters) {
  maxCharacters = std::max<std::size_t>(maxCharacters, 1);
  std::size_t limit = std::clamp<std::size_t>(firstCharacters, 1, maxCharacters);  // of the piece being made
  std::vector<std::string> pieces;
  std::size_t pieceStart = 0;
  std::size_t position = 0;
  std::size_t characters = 0;
  std::size_t lastMarkEnd = 0;  // byte just after the last clause mark of the piece, 0 for none
  while (position < sentence.size()) {
    const std::size_t length = characterLength(sentence.substr(position));
    if (characters == limit) {
      const std::size_t cut = lastMarkEnd > pieceStart ? lastMarkEnd : position;
      pieces.emplace_back(sentence.substr(pieceStart, cut - pieceStart));
      pieceStart = cut;
      limit = maxCharacters;
      // Count again what the new piece already holds.
      characters = 0;
      lastMarkEnd = 0;
      for (std::size_t p = pieceStart; p < position;) {
        const std::size_t l = characterLength(sentence.substr(p));
        p += l;
        ++characters;
        if (isClauseMark(sentence.substr(p - l, l))) lastMarkEnd = p;
      }
    }
    position += length;
    ++characters;
    if (isClauseMark(sentence.substr(position - length, length))) lastMarkEnd = position;
  }
  if (pieceStart < sentence.size() || pieces.empty()) pieces.emplace_back(sentence.substr(pieceStart));
  return pieces;
}

std::vector<std::string> SplitSpokenPieces(std::string_view text, std::size_t maxCharacters,
                                           std::size_t firstCharacters) {
  std::vector<std::string> pieces;
  for (std::string& sentence : SplitSentences(text)) {
    std::vector<std::string> cut = CutLongSentence(sentence, maxCharacters, firstCharacters);
    if (cut.size() == 1) {
      pieces.push_back(std::move(sentence));
    } else {
      for (std::string& piece : cut) pieces.push_back(std::move(piece));
    }
  }
  return pieces;
}

}  // namespace vemora
