#pragma once
// The pieces a text is spoken in: its sentences (see sentence_splitter.h),
// and a long sentence cut at clause boundaries into pieces spoken in order:
// a short first piece, so that it starts sounding soon, then pieces no
// longer than can be held as audio at once. Pure functions; any thread.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vemora {

// The most audio one piece may need in memory is 32 MiB (about 17 minutes
// at 16 kHz, 16 bit). The slowest speech measured, common Chinese characters
// at speed 0, takes 0.51 s a character (16 KiB of audio), so a piece holds at
// most this many characters (UTF-8 characters as text/utf8.h reads them;
// an ill-formed stretch counts as one): at most about 17 MB. Uncut, a sentence of 200,000
// characters would need over 3 GB.
inline constexpr std::size_t kMaxPieceCharacters = 1000;

// The most characters the first piece of a sentence holds. Nothing sounds
// before the first piece is rendered, and rendering takes time in
// proportion to the piece: a long sentence starts with a piece about as
// quick to render as an ordinary sentence (measured on the shared 2-core
// machine: 100 characters 0.35 s at speed 50 and 0.7 s at speed 0, against
// 1.9 s and 3.8 s for 1,000), and the later, longer pieces render while it
// plays. Sentences within it (nearly all) stay whole.
inline constexpr std::size_t kFirstPieceCharacters = 100;

// `sentence` as pieces, joined giving back the sentence: the first of at
// most `firstCharacters` characters, each later one of at most
// `maxCharacters` (the first's limit is never above that). A piece ends
// after the last clause mark (，、；：！？… and their ASCII forms, or white
// space) that leaves it no longer than its limit; where a stretch has none,
// after exactly its limit. A sentence within `firstCharacters` is the only
// piece.
std::vector<std::string> CutLongSentence(std::string_view sentence, std::size_t maxCharacters = kMaxPieceCharacters,
                                         std::size_t firstCharacters = kFirstPieceCharacters);

// SplitSentences(text) with every sentence cut by CutLongSentence.
std::vector<std::string> SplitSpokenPieces(std::string_view text, std::size_t maxCharacters = kMaxPieceCharacters,
                                           std::size_t firstCharacters = kFirstPieceCharacters);

}  // namespace vemora
