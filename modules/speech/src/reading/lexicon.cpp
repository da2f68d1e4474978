#include "lexicon.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text/utf8.h"
#include "utf8.h"

extern "C" {
// lexicon_data.S
extern const std::byte vemora_lexicon_begin[];
extern const std::byte vemora_lexicon_end[];
extern const std::byte vemora_cantonese_lexicon_begin[];
extern const std::byte vemora_cantonese_lexicon_end[];
}

namespace vemora::speech::reading {
namespace {

constexpr std::size_t kHeaderBytes = 40;
constexpr std::size_t kSyllableBytes = 8;
constexpr std::size_t kEntryBytes = 12;

std::uint32_t u32At(std::span<const std::byte> bytes, std::size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t u16At(std::span<const std::byte> bytes, std::size_t offset) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + offset);
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

}  // namespace

const Lexicon& Lexicon::builtin() {
  static const Lexicon table(
      std::span(vemora_lexicon_begin, static_cast<std::size_t>(vemora_lexicon_end - vemora_lexicon_begin)));
  return table;
}

const Lexicon& Lexicon::cantonese() {
  static const Lexicon table(std::span(
      vemora_cantonese_lexicon_begin,
      static_cast<std::size_t>(vemora_cantonese_lexicon_end - vemora_cantonese_lexicon_begin)));
  return table;
}

Lexicon::Lexicon(std::span<const std::byte> bytes) : bytes_(bytes) {
  if (bytes.size() < kHeaderBytes || std::memcmp(bytes.data(), "VMLX", 4) != 0 || u32At(bytes, 4) != 1)
    throw LexiconError("not a word table");
  syllableCount_ = u32At(bytes, 8);
  wordCount_ = u32At(bytes, 12);
  longest_ = u32At(bytes, 16);
  unknownCost_ = static_cast<int>(u32At(bytes, 20));
  entries_ = u32At(bytes, 24);
  readings_ = u32At(bytes, 28);
  texts_ = u32At(bytes, 32);
  textBytes_ = u32At(bytes, 36);
  if (entries_ != kHeaderBytes + syllableCount_ * kSyllableBytes || readings_ != entries_ + wordCount_ * kEntryBytes ||
      texts_ < readings_ || texts_ + textBytes_ != bytes.size())
    throw LexiconError("word table sizes do not match");
}

Lexicon::Entry Lexicon::entry(std::size_t index) const {
  const std::size_t at = entries_ + index * kEntryBytes;
  const std::uint32_t textOffset = u32At(bytes_, at);
  const auto length = static_cast<std::size_t>(std::to_integer<unsigned char>(bytes_[at + 10]));
  Entry e;
  e.text = std::string_view(reinterpret_cast<const char*>(bytes_.data() + texts_ + textOffset), length);
  e.reading = u32At(bytes_, at + 4);
  e.cost = u16At(bytes_, at + 8);
  e.annotated = (std::to_integer<unsigned char>(bytes_[at + 11]) & 1) != 0;
  return e;
}

std::string_view Lexicon::textAt(std::size_t index) const {
  const std::size_t at = entries_ + index * kEntryBytes;
  const auto length = static_cast<std::size_t>(std::to_integer<unsigned char>(bytes_[at + 10]));
  return std::string_view(reinterpret_cast<const char*>(bytes_.data() + texts_ + u32At(bytes_, at)), length);
}

std::size_t Lexicon::lowerBound(std::string_view word, Range within) const {
  std::size_t low = within.begin;
  std::size_t high = within.end;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (textAt(middle) < word)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

std::optional<Lexicon::Entry> Lexicon::find(std::string_view word) const {
  return exact(word, {lowerBound(word, all()), wordCount_});
}

bool Lexicon::hasPrefix(std::string_view prefix) const {
  const std::size_t index = lowerBound(prefix, all());
  return index < wordCount_ && textAt(index).starts_with(prefix);
}

Lexicon::Range Lexicon::prefixRange(std::string_view prefix, Range within) const {
  const std::size_t begin = lowerBound(prefix, within);
  // From there on every entry is at least the prefix; those that start with
  // it come first.
  std::size_t low = begin;
  std::size_t high = within.end;
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (textAt(middle).starts_with(prefix))
      low = middle + 1;
    else
      high = middle;
  }
  return {begin, low};
}

std::optional<Lexicon::Entry> Lexicon::exact(std::string_view word, Range range) const {
  if (range.empty() || textAt(range.begin) != word) return std::nullopt;
  return entry(range.begin);
}

std::string_view Lexicon::syllable(const Entry& entry, std::size_t i) const {
  const std::size_t at = readings_ + (static_cast<std::size_t>(entry.reading) + i) * 2;
  if (!entry.hasReading() || at + 2 > texts_) return {};
  const std::uint16_t id = u16At(bytes_, at);
  if (id >= syllableCount_) return {};
  const char* text = reinterpret_cast<const char*>(bytes_.data() + kHeaderBytes + id * kSyllableBytes);
  return std::string_view(text, strnlen(text, kSyllableBytes));
}

WordSubset::WordSubset(const Lexicon& lexicon, std::u32string_view characters)
    : lexicon_(lexicon), characters_(characters) {
  std::sort(characters_.begin(), characters_.end());
  characters_.erase(std::unique(characters_.begin(), characters_.end()), characters_.end());
  if (characters_.size() > 127) throw std::invalid_argument("too many characters for a word subset");
  const std::size_t width = characters_.size();
  if (width > 0) {
    lowest_ = characters_.front();
    places_.assign(characters_.back() - lowest_ + 1, static_cast<std::int8_t>(kNone));
    for (std::size_t k = 0; k < width; ++k) places_[characters_[k] - lowest_] = static_cast<std::int8_t>(k);
  }
  children_.assign(width, kNone);
  entries_.emplace_back();
  // The words of each first character are one stretch of the table; of
  // those, the ones made only of the characters are taken. Where a text
  // stands twice, the first entry is the one find() gives, so it is kept.
  for (const char32_t first : characters_) {
    std::string prefix;
    appendUtf8(prefix, first);
    const Lexicon::Range range = lexicon.prefixRange(prefix, lexicon.all());
    for (std::size_t index = range.begin; index < range.end; ++index) {
      const std::string_view text = lexicon.at(index).text;
      // The first character is one of them; most words leave them at their second.
      std::array<int, 256> path;  // the characters' places, up to the first that is not one of them
      std::size_t length = 0;
      path[length++] = indexOf(first);
      for (std::size_t at = prefix.size(); at < text.size() && path[length - 1] != kNone;) {
        const Utf8Character c = utf8CharacterAt(text, at);
        path[length++] = indexOf(c.codePoint);
        at += c.length;
      }
      if (path[length - 1] == kNone) continue;
      int node = kRoot;
      for (std::size_t k = 0; k < length; ++k) {
        const std::size_t slot = static_cast<std::size_t>(node) * width + static_cast<std::size_t>(path[k]);
        if (children_[slot] == kNone) {
          children_[slot] = static_cast<int>(entries_.size());
          entries_.emplace_back();
          children_.resize(children_.size() + width, kNone);
        }
        node = children_[slot];
      }
      if (entries_[static_cast<std::size_t>(node)]) continue;
      entries_[static_cast<std::size_t>(node)] = lexicon.at(index);
      ++words_;
    }
  }
}

}  // namespace vemora::speech::reading
