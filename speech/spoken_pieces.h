#pragma once
// The pieces a text is spoken in: its sentences (see sentence_splitter.h),
// and a sentence too long to be held as audio in one piece cut at clause
// boundaries into pieces spoken in order. Pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vemora {

// The most audio one piece may need in memory is 32 MiB (about 17 minutes
// at 16 kHz, 16 bit). The slowest speech measured, common Chinese characters
// at speed 0, takes 0.51 s a character (16 KiB of audio), so a piece holds at
// most this many characters (UTF-8 characters as speech/utf8.h reads them;
// an ill-formed stretch counts as one): at most about 17 MB. Uncut, a sentence of 200,000
// characters would need over 3 GB.
inline constexpr std::size_t kMaxPieceCharacters = 1000;

// `sentence` as pieces of at most `maxCharacters` characters, joined giving
// back the sentence. A piece ends after the last clause mark (，、；：！？…
// and their ASCII forms, or white space) that leaves it no longer than
// that; where a stretch has none, after exactly `maxCharacters` characters.
// A sentence within the limit is the only piece.
std::vector<std::string> CutLongSentence(std::string_view sentence, std::size_t maxCharacters = kMaxPieceCharacters);

// SplitSentences(text) with every sentence cut by CutLongSentence.
std::vector<std::string> SplitSpokenPieces(std::string_view text, std::size_t maxCharacters = kMaxPieceCharacters);

}  // namespace vemora
