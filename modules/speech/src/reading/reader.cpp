#include "reader.h"

#include <array>
#include <limits>
#include <stdexcept>

#include "text/utf8.h"
#include "utf8.h"

namespace vemora::speech::reading {
namespace {

using namespace std::literals;

constexpr std::u32string_view kPauseMarks = U"，、,;；：:。.!！?？…";

bool isLatinJoiner(char32_t c) { return c == U'\'' || c == U'-' || c == U'.' || c == U'’'; }

int toneOf(const Unit& unit) {
  if (unit.kind != Unit::Kind::Chinese || unit.pinyin.empty()) return 0;
  const char last = unit.pinyin.back();
  return last >= '1' && last <= '5' ? last - '0' : 0;
}

bool isOneOf(const Unit* unit, std::u32string_view set) {
  return unit && unit->kind == Unit::Kind::Chinese && set.find(toU32(unit->text).front()) != std::u32string_view::npos;
}

// Readings of characters as surnames, taken after 姓 or before a title.
struct Surname {
  std::string_view character;
  std::string_view syllable;
};
constexpr std::array<Surname, 17> kSurnames{{{"单", "shan4"}, {"解", "xie4"}, {"曾", "zeng1"}, {"查", "zha1"},
                                             {"仇", "qiu2"}, {"朴", "piao2"}, {"区", "ou1"}, {"盖", "ge3"},
                                             {"乐", "yue4"}, {"任", "ren2"}, {"缪", "miao4"}, {"翟", "zhai2"},
                                             {"覃", "qin2"}, {"种", "chong2"}, {"纪", "ji3"}, {"葛", "ge3"},
                                             {"华", "hua4"}}};
// Taiwan's standard readings where they differ from the mainland's: the
// readings terra pinyin gives and the word table replaces (build_lexicon.py,
// MAINLAND), kept where Taiwan's dictionary of the national language has
// them. 和 is read han4 only as a word of its own, joining nouns.
struct TaiwanReading {
  std::string_view character;
  std::string_view mainland;
  std::string_view taiwan;
};
constexpr std::array<TaiwanReading, 24> kTaiwanReadings{{
    {"期", "qi1", "qi2"},   {"垃", "la1", "le4"},     {"圾", "ji1", "se4"},   {"企", "qi3", "qi4"},
    {"危", "wei1", "wei2"}, {"微", "wei1", "wei2"},   {"质", "zhi4", "zhi2"}, {"息", "xi1", "xi2"},
    {"惜", "xi1", "xi2"},   {"击", "ji1", "ji2"},     {"绩", "ji4", "ji1"},   {"迹", "ji4", "ji1"},
    {"寂", "ji4", "ji2"},   {"携", "xie2", "xi1"},    {"穴", "xue2", "xue4"}, {"癌", "ai2", "yan2"},
    {"亚", "ya4", "ya3"},   {"拥", "yong1", "yong3"}, {"综", "zong1", "zong4"}, {"悄", "qiao1", "qiao3"},
    {"播", "bo1", "bo4"},   {"跌", "die1", "die2"},   {"识", "shi2", "shi4"}, {"档", "dang4", "dang3"},
}};

constexpr std::array<std::u32string_view, 16> kTitles{U"老师", U"先生", U"女士", U"小姐", U"教授", U"总",
                                                      U"经理", U"师傅", U"同学", U"医生", U"大夫", U"局长",
                                                      U"主任", U"阿姨", U"叔叔", U"书记"};

}  // namespace

struct Reader::Place {
  bool adjustable = true;     // the tone rules may change it (not a reading written for its word)
  std::size_t wordBegin = 0;  // unit index of its word's first character
  std::size_t wordEnd = 0;    // one past its word's last character
};

namespace {

// The character text of the units from..to while they are Chinese.
std::u32string textAt(const std::vector<Unit>& units, std::size_t from, std::size_t count) {
  std::u32string text;
  for (std::size_t k = from; k < units.size() && k < from + count && units[k].kind == Unit::Kind::Chinese; ++k)
    text += toU32(units[k].text);
  return text;
}

// The tone changes of 一 and 不 before the following syllable, the particles
// 得 and 地, 只 as a counter and surnames, for the characters whose reading
// was not written for their word.
template <typename Place>
void changeTones(std::vector<Unit>& units, const std::vector<Place>& places) {
  constexpr std::u32string_view numerals = U"零〇一二三四五六七八九十百千万亿两";
  for (std::size_t i = 0; i < units.size(); ++i) {
    Unit& unit = units[i];
    if (unit.kind != Unit::Kind::Chinese) continue;
    const Place& place = places[i];
    const Unit* next = i + 1 < units.size() && units[i + 1].kind == Unit::Kind::Chinese ? &units[i + 1] : nullptr;
    const Unit* previous = i > 0 && units[i - 1].kind == Unit::Kind::Chinese ? &units[i - 1] : nullptr;
    const bool alone = place.wordEnd - place.wordBegin == 1;
    const bool sameAround = previous && next && previous->text == next->text;
    // 不 inside a three-character word (来不及, 听不懂) and between a word
    // said twice (去不去) is neutral, written for its word or not.
    // So is 不 between a one-character verb and its result (听不懂, 看不见),
    // but not after the one who does it or an adverb (我不懂, 也不懂).
    const bool potential = unit.text == "不" && alone && i > 0 && places[i - 1].wordEnd - places[i - 1].wordBegin == 1 &&
                           previous && !isOneOf(previous, U"我你他她它谁也都还就又才很太最更再总只没不") &&
                           isOneOf(next, U"懂见动起到及完清住开出掉着");
    if (unit.text == "不" &&
        ((place.wordEnd - place.wordBegin == 3 && i == place.wordBegin + 1) || sameAround || potential)) {
      unit.pinyin = "bu5";
      continue;
    }
    if (!place.adjustable) continue;
    if (alone) {
      for (const Surname& surname : kSurnames) {
        if (unit.text != surname.character) continue;
        const std::u32string after = textAt(units, i + 1, 2);
        bool title = previous && previous->text == "姓";
        for (const auto t : kTitles) title = title || after.starts_with(t);
        if (title) unit.pinyin = surname.syllable;
      }
    }
    if (unit.text == "只") {  // the counter after a number: 一只 yi4 zhi1, 这只 zhe4 zhi1
      if (isOneOf(previous, U"一二三四五六七八九十两几这那每哪")) unit.pinyin = "zhi1";
      continue;
    }
    if (unit.text == "得" && alone && next) {
      // 得 dei3 "must" after the one who must and before what is to be done
      // (我得走了); after a verb it is the particle (跑得快).
      if (isOneOf(previous, U"我你他她它们咱谁也就还都又总可") && !isOneOf(next, U"了到过很太真好多更不"))
        unit.pinyin = "dei3";
      continue;
    }
    if (unit.text == "地" && alone && next && i > 0 && places[i - 1].wordEnd - places[i - 1].wordBegin >= 2 &&
        !isOneOf(previous, numerals)) {
      unit.pinyin = "de5";  // the adverbial particle after a word: 从容地走
      continue;
    }
    const bool isYi = unit.text == "一";
    if (!isYi && unit.text != "不") continue;
    const int nextTone = next ? toneOf(*next) : 0;
    if (!isYi) {
      unit.pinyin = nextTone == 4 ? "bu2" : "bu4";
      continue;
    }
    if (sameAround) {  // 想一想
      unit.pinyin = "yi5";
      continue;
    }
    const char32_t nextChar = next ? toU32(next->text).front() : 0;
    const char32_t previousChar = previous ? toU32(previous->text).front() : 0;
    // 一 keeps its own tone at the end of a word (统一, 星期一), counting
    // (一二三, 十一, 第一) and naming months, days, floors and school years
    // (一月, 一号, 一楼, 一年级).
    const bool wordFinal = !alone && i + 1 == place.wordEnd;
    const bool counting = wordFinal || previousChar == U'第' || previousChar == U'月' ||
                          numerals.find(previousChar) != std::u32string_view::npos ||
                          U"零〇一二三四五六七八九十月号楼"sv.find(nextChar) != std::u32string_view::npos ||
                          textAt(units, i + 1, 2) == U"年级";
    if (counting || nextTone == 0)
      unit.pinyin = "yi1";
    else
      unit.pinyin = nextTone == 4 || nextTone == 5 ? "yi2" : "yi4";
  }
}

}  // namespace

Reader::Reader(const Lexicon& lexicon, const UserDictionary* user, Standard standard, ReadingRules rules,
               const WordSubset* numberWords)
    : lexicon_(lexicon), user_(user), standard_(standard), rules_(rules), numberWords_(numberWords) {
  if (numberWords && &numberWords->lexicon() != &lexicon)
    throw std::invalid_argument("the number words are not of the reader's lexicon");
}

std::vector<std::string> Reader::segment(std::string_view run) const {
  std::vector<std::string> words;
  for (const Word& word : route(run)) words.emplace_back(word.text);
  return words;
}

std::vector<Reader::Word> Reader::route(std::string_view run) const {
  std::vector<std::size_t> offsets;  // byte offset of each character, and the end
  for (std::size_t i = 0; i < run.size(); ++i)
    if ((static_cast<unsigned char>(run[i]) & 0xC0) != 0x80) offsets.push_back(i);
  offsets.push_back(run.size());
  const std::size_t n = offsets.size() - 1;
  const std::size_t longest = std::max(lexicon_.longestWord(), user_ ? user_->longestWord() : 0);

  // best[i]: lowest cost of reading characters i..n, and the length of the
  // first word on that route (jieba's route, from the end backwards).
  constexpr long kNone = std::numeric_limits<long>::max();
  std::vector<long> best(n + 1, kNone);
  std::vector<std::size_t> length(n + 1, 1);
  std::vector<std::optional<Lexicon::Entry>> found(n + 1);  // the first word's entry
  best[n] = 0;
  for (std::size_t i = n; i-- > 0;) {
    // Once a table has no word starting with the characters so far, it has
    // none of the longer ones either: it is not asked again.
    Lexicon::Range inLexicon = lexicon_.all();  // the words that start with the characters so far
    bool inUser = user_ != nullptr;
    for (std::size_t len = 1; len <= longest && i + len <= n; ++len) {
      const std::string_view word = run.substr(offsets[i], offsets[i + len] - offsets[i]);
      if (!inLexicon.empty()) inLexicon = lexicon_.prefixRange(word, inLexicon);
      long cost = kNone;
      std::optional<Lexicon::Entry> entry;
      if (inUser && user_->find(word)) {
        cost = 0;
      } else if ((entry = lexicon_.exact(word, inLexicon))) {
        cost = entry->cost;
      } else if (len == 1) {
        cost = lexicon_.unknownCost();
      }
      if (cost != kNone && best[i + len] != kNone) {
        const long total = cost + best[i + len];
        if (total < best[i] || (total == best[i] && len > length[i])) {
          best[i] = total;
          length[i] = len;
          found[i] = entry;
        }
      }
      inUser = inUser && user_->hasPrefix(word);
      if (inLexicon.empty() && !inUser) break;
    }
  }
  std::vector<Word> words;
  for (std::size_t i = 0; i < n; i += length[i])
    words.push_back({run.substr(offsets[i], offsets[i + length[i]] - offsets[i]), found[i]});
  return words;
}

void Reader::readHanRun(std::string_view run, std::vector<Unit>& units, std::vector<Place>& places) const {
  for (const Word& found : route(run)) {
    const std::string_view word = found.text;
    const std::u32string characters = toU32(word);
    std::vector<std::string> syllables(characters.size());
    std::vector<bool> fixed(characters.size(), false);
    // The route's entry is the word's own, looked up unless the user's word was taken.
    const auto* own = user_ ? user_->find(word) : nullptr;
    if (own) {
      syllables = *own;
      fixed.assign(characters.size(), true);
    } else if (found.entry && found.entry->hasReading()) {
      for (std::size_t k = 0; k < characters.size(); ++k) syllables[k] = lexicon_.syllable(*found.entry, k);
      fixed.assign(characters.size(), found.entry->annotated && characters.size() > 1);
    } else {
      for (std::size_t k = 0; k < characters.size(); ++k) {
        const std::string character = toUtf8(std::u32string_view(&characters[k], 1));
        if (const auto* ownCharacter = user_ ? user_->find(character) : nullptr) {
          syllables[k] = ownCharacter->front();
          fixed[k] = true;
        } else if (const auto single = characters.size() == 1 ? found.entry : lexicon_.find(character);
                   single && single->hasReading()) {
          syllables[k] = lexicon_.syllable(*single, 0);
        }
      }
    }
    const std::size_t begin = units.size();
    for (std::size_t k = 0; k < characters.size(); ++k) {
      Unit unit;
      unit.text = toUtf8(std::u32string_view(&characters[k], 1));
      unit.pinyin = syllables[k];
      if (standard_ == Standard::Taiwan && !own) {
        for (const TaiwanReading& reading : kTaiwanReadings)
          if (unit.text == reading.character && unit.pinyin == reading.mainland) unit.pinyin = reading.taiwan;
        if (unit.text == "和" && unit.pinyin == "he2" && characters.size() == 1) unit.pinyin = "han4";
      }
      units.push_back(std::move(unit));
      // written readings keep their tones
      places.push_back({.adjustable = !fixed[k], .wordBegin = begin, .wordEnd = begin + characters.size()});
    }
  }
}

bool Reader::readNumberWords(std::string_view run, std::vector<Unit>& units, std::vector<Place>& places) const {
  // The subset holds the table's words only: with a user's words or
  // Taiwan's readings the run is read the usual way.
  if (!numberWords_ || user_ || standard_ != Standard::Mainland) return false;
  // Runs of numbers are short; a longer one is read the usual way.
  constexpr std::size_t kMost = 32;
  std::array<int, kMost> index{};               // of each character among the subset's
  std::array<std::size_t, kMost + 1> offset{};  // of each character's bytes, and the end
  std::size_t n = 0;
  for (std::size_t at = 0; at < run.size(); ++n) {
    const Utf8Character c = utf8CharacterAt(run, at);
    if (n == kMost || !c.valid) return false;
    index[n] = numberWords_->indexOf(c.codePoint);
    if (index[n] == WordSubset::kNone) return false;
    offset[n] = at;
    at += c.length;
  }
  offset[n] = run.size();

  // The segmenter's route (segment()) over the subset's trie: every word of
  // the table found in a run of these characters is in the subset.
  constexpr long kNoRoute = std::numeric_limits<long>::max();
  std::array<long, kMost + 1> best{};
  std::array<std::size_t, kMost + 1> length{};
  std::array<int, kMost + 1> wordNode{};  // the trie node of the first word on the route
  best[n] = 0;
  const std::size_t longest = lexicon_.longestWord();
  for (std::size_t i = n; i-- > 0;) {
    best[i] = kNoRoute;
    length[i] = 1;
    wordNode[i] = WordSubset::kNone;
    int node = WordSubset::kRoot;
    for (std::size_t len = 1; len <= longest && i + len <= n; ++len) {
      node = numberWords_->next(node, index[i + len - 1]);
      long cost = kNoRoute;
      if (node != WordSubset::kNone && numberWords_->entryAt(node))
        cost = numberWords_->entryAt(node)->cost;
      else if (len == 1)
        cost = lexicon_.unknownCost();
      if (cost != kNoRoute && best[i + len] != kNoRoute) {
        const long total = cost + best[i + len];
        if (total < best[i] || (total == best[i] && len > length[i])) {
          best[i] = total;
          length[i] = len;
          wordNode[i] = node;
        }
      }
      if (node == WordSubset::kNone) break;
    }
  }

  // Each word read as readHanRun reads it: its own reading, or each
  // character's.
  for (std::size_t i = 0; i < n; i += length[i]) {
    const std::optional<Lexicon::Entry>* word =
        wordNode[i] == WordSubset::kNone ? nullptr : &numberWords_->entryAt(wordNode[i]);
    const bool whole = word && *word && (*word)->hasReading();
    const bool fixed = whole && (*word)->annotated && length[i] > 1;
    const std::size_t begin = units.size();
    for (std::size_t k = 0; k < length[i]; ++k) {
      Unit unit;
      unit.text = run.substr(offset[i + k], offset[i + k + 1] - offset[i + k]);
      if (whole) {
        unit.pinyin = lexicon_.syllable(**word, k);
      } else {
        const int single = numberWords_->next(WordSubset::kRoot, index[i + k]);
        if (single != WordSubset::kNone && numberWords_->entryAt(single) && numberWords_->entryAt(single)->hasReading())
          unit.pinyin = lexicon_.syllable(*numberWords_->entryAt(single), 0);
      }
      units.push_back(std::move(unit));
      places.push_back({.adjustable = !fixed, .wordBegin = begin, .wordEnd = begin + length[i]});
    }
  }
  return true;
}

std::vector<Unit> Reader::read(std::string_view utf8, const NumberOptions& options) const {
  std::vector<Unit> units;
  std::vector<Place> places;  // per unit: its word, and whether the tone rules may change it
  // About one unit per character: growing the vector unit by unit would
  // move every unit's strings several times over.
  units.reserve(utf8.size() / 2 + 16);
  places.reserve(utf8.size() / 2 + 16);
  const auto alone = [&] { places.push_back({.adjustable = false, .wordBegin = units.size() - 1, .wordEnd = units.size()}); };
  for (const Piece& piece : normalise(utf8, options)) {
    if (!piece.reading.empty() && rules_ == ReadingRules::TableOnly && readNumberWords(piece.text, units, places))
      continue;
    const std::u32string text = toU32(piece.text);
    if (!piece.reading.empty() && rules_ != ReadingRules::TableOnly) {
      std::string_view reading = piece.reading;
      for (const char32_t c : text) {
        const auto blank = reading.find(' ');
        Unit unit;
        unit.text = toUtf8(std::u32string_view(&c, 1));
        unit.pinyin = reading.substr(0, blank);
        reading = blank == std::string_view::npos ? std::string_view{} : reading.substr(blank + 1);
        units.push_back(std::move(unit));
        alone();
      }
      continue;
    }
    std::size_t i = 0;
    while (i < text.size()) {
      const char32_t c = text[i];
      if (isHan(c)) {
        std::size_t end = i;
        while (end < text.size() && isHan(text[end])) ++end;
        readHanRun(toUtf8(std::u32string_view(text).substr(i, end - i)), units, places);
        i = end;
      } else if (isAsciiLetter(c)) {
        std::u32string run;
        std::size_t end = i;
        while (end < text.size()) {
          if (isAsciiLetter(text[end])) {
            run += text[end++];
          } else if (isLatinJoiner(text[end]) && end + 1 < text.size() && isAsciiLetter(text[end + 1])) {
            run += text[end++];
          } else if (text[end] == U' ') {
            std::size_t after = end;
            while (after < text.size() && text[after] == U' ') ++after;
            if (after == text.size() || !isAsciiLetter(text[after])) break;
            run += U' ';
            end = after;
          } else {
            break;
          }
        }
        Unit unit;
        unit.kind = Unit::Kind::Latin;
        unit.text = toUtf8(run);
        bool capitals = run.size() <= 5;
        for (const char32_t letter : run) capitals = capitals && isAsciiUpper(letter);
        unit.spell = capitals;
        units.push_back(std::move(unit));
        alone();
        i = end;
      } else {
        if (kPauseMarks.find(c) != std::u32string_view::npos &&
            !(units.empty() || units.back().kind == Unit::Kind::Break)) {
          Unit unit;
          unit.kind = Unit::Kind::Break;
          unit.text = toUtf8(std::u32string_view(&c, 1));
          units.push_back(std::move(unit));
          alone();
        }
        ++i;  // other signs and blanks are not spoken
      }
    }
  }
  // The citation syllable: before the rules below, and 一 and 不 in their
  // own tones where a word's written reading has them changed (一个 yi2).
  for (Unit& unit : units) {
    unit.citation = unit.pinyin;
    if (unit.kind != Unit::Kind::Chinese || unit.pinyin.empty()) continue;
    if (unit.text == "一") unit.citation = "yi1";
    if (unit.text == "不") unit.citation = "bu4";
  }
  if (rules_ == ReadingRules::Mandarin) changeTones(units, places);
  return units;
}

std::string previewLine(const std::vector<Unit>& units) {
  std::string line;
  for (const Unit& unit : units) {
    if (unit.kind == Unit::Kind::Break) continue;
    if (!line.empty()) line += ' ';
    if (unit.kind == Unit::Kind::Latin) {
      line += "en:";
      for (const char c : unit.text) line += c == ' ' ? '_' : c;
    } else {
      line += unit.pinyin.empty() ? unit.text : unit.pinyin;
    }
  }
  return line;
}

std::string_view pauseFor(const Unit& mark) {
  const char32_t c = toU32(mark.text).front();
  return U"。.！!"sv.find(c) != std::u32string_view::npos  ? ". "
         : U"？?"sv.find(c) != std::u32string_view::npos ? "? "
                                                          : ", ";
}

std::vector<VoiceRun> voiceRuns(const std::vector<Unit>& units) {
  std::vector<VoiceRun> runs;
  auto runFor = [&](bool english) -> std::string& {
    if (runs.empty() || runs.back().english != english) runs.push_back({english, {}});
    return runs.back().text;
  };
  for (const Unit& unit : units) {
    if (unit.kind == Unit::Kind::Latin) {
      std::string& text = runFor(true);
      if (!text.empty()) text += ' ';
      if (unit.spell) {
        for (std::size_t k = 0; k < unit.text.size(); ++k) {
          if (k > 0) text += ' ';
          text += unit.text[k];
        }
      } else {
        text += unit.text;
      }
    } else if (unit.kind == Unit::Kind::Break) {
      // A pause belongs to the run it ends.
      if (runs.empty()) continue;
      runs.back().text += pauseFor(unit);
    } else {
      std::string& text = runFor(false);
      if (!text.empty() && text.back() != ' ') text += ' ';
      text += unit.pinyin.empty() ? unit.text : unit.pinyin;
    }
  }
  for (VoiceRun& run : runs)
    while (!run.text.empty() && run.text.back() == ' ') run.text.pop_back();
  return runs;
}

}  // namespace vemora::speech::reading
