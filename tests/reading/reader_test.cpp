// The reader end to end on the built-in word table: segmentation, word
// readings, the tone changes of 一 and 不, Latin runs and the preview line.
#include "reading/reader.h"

#include "reading/daily_cases.h"
#include "reading/utf8.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace vemora::speech::reading {
namespace {

// Builds a new Reader on each call over the built-in table and the given user dictionary (null
// means none), reads the text with the number options and turns the result into the one preview
// line of space-separated syllables.
std::string preview(std::string_view text, const NumberOptions& options = {}, const UserDictionary* user = nullptr) {
  const Reader reader(Lexicon::builtin(), user);
  return previewLine(reader.read(text, options));
}

// One input text and the exact preview line it must give.
struct Case {
  const char* text;
  const char* line;
};

TEST(Reader, PreviewOfTheCasesUsersMeetDaily) {
  for (const vemora::testing::DailyCase& c : vemora::testing::kDailyCases) EXPECT_EQ(preview(c.text), c.line) << c.text;
}

TEST(Utf8, IsReadStrictlyAndNothingAfterAnIllFormedStretchIsLost) {
  // Each ill-formed stretch (the longest start of a sequence that could
  // have been valid, else one byte) is one U+FFFD.
  struct Utf8Case {
    std::string bytes;
    std::u32string characters;
  };
  // For example, in "我\xE4z" the byte E4 opens a three-byte sequence but "z" cannot continue it,
  // so E4 alone becomes one U+FFFD and the "z" after it is still read. In "\xE4\xBDz" the two
  // bytes are a valid start, so together they give a single U+FFFD. A byte that can never start a
  // sequence, as in the overlong and surrogate cases, gives one U+FFFD per byte.
  const std::vector<Utf8Case> cases{
      {"z\xF0\x9F\x98\x80z", U"z\U0001F600z"},
      {"我\xE4z", U"我\uFFFDz"},                          // cut off, two bytes before the end
      {"\xE4\xBDz", U"\uFFFDz"},                          // cut off after a valid start
      {"\xC1\x81", U"\uFFFD\uFFFD"},                      // an overlong "A"
      {"\xE0\x80\x80", U"\uFFFD\uFFFD\uFFFD"},            // an overlong NUL
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},            // a surrogate
      {"\xF4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
  };
  // PrintToString shows the input bytes escaped in the failure message, since most of them are not
  // printable.
  for (const Utf8Case& c : cases) EXPECT_EQ(toU32(c.bytes), c.characters) << ::testing::PrintToString(c.bytes);
}

TEST(Reader, ToneChangesOfYiAndBu) {
  // 一 becomes yi2 before a fourth tone (一个) and yi4 before other tones (一起, 一天, 一年), but keeps yi1
  // when counted or ordinal (一二三, 第一, 十一, 统一) and in 一月. 不 becomes bu2 only before a fourth tone.
  // Digits are read first and then follow the same rules: 2 before a measure word is liang3, 1000
  // is yi4 qian1, and 10000 is yi2 wan4.
  const std::vector<Case> cases{
      {"一二三", "yi1 er4 san1"},    {"第一", "di4 yi1"},           {"一个", "yi2 ge4"},   {"一起", "yi4 qi3"},
      {"一天", "yi4 tian1"},         {"一年", "yi4 nian2"},         {"一月", "yi1 yue4"},  {"十一", "shi2 yi1"},
      {"统一", "tong3 yi1"},         {"2个", "liang3 ge4"},         {"1个", "yi2 ge4"},    {"第1", "di4 yi1"},
      {"不对", "bu2 dui4"},          {"不好", "bu4 hao3"},          {"不行", "bu4 xing2"}, {"好不", "hao3 bu4"},
      {"1000元", "yi4 qian1 yuan2"}, {"10000元", "yi2 wan4 yuan2"},
  };
  for (const Case& c : cases) EXPECT_EQ(preview(c.text), c.line) << c.text;
}

TEST(Reader, LatinRunsPunctuationAndOtherSigns) {
  // Latin runs are marked "en:", with spaces inside a run turned into "_". Fullwidth letters are
  // folded to ASCII. Punctuation and signs add no syllable, so "☺" alone gives an empty line.
  const std::vector<Case> cases{
      {"USB接口", "en:USB jie1 kou3"},
      {"我在New York工作", "wo3 zai4 en:New_York gong1 zuo4"},
      {"你好，世界！", "ni3 hao3 shi4 jie4"},
      {"Ｗｉｎｄｏｗｓ系统", "en:Windows xi4 tong3"},
      {"☺", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(preview(c.text), c.line) << c.text;
}

TEST(Reader, VoiceRunsSeparateEnglishAndKeepPauses) {
  const Reader reader(Lexicon::builtin());
  // The runs alternate Mandarin and English. Full-width punctuation stays as an ASCII mark on the
  // syllable before it ("hao3," and "Windows."). An all-capital word is spelled letter by letter
  // ("U S B"), while a mixed-case word is kept whole.
  const std::vector<VoiceRun> runs = voiceRuns(reader.read("你好，我用USB和Windows。再见", {}));
  ASSERT_EQ(runs.size(), 5U);
  EXPECT_FALSE(runs[0].english);
  EXPECT_EQ(runs[0].text, "ni3 hao3, wo3 yong4");
  EXPECT_TRUE(runs[1].english);
  EXPECT_EQ(runs[1].text, "U S B");
  EXPECT_EQ(runs[2].text, "he2");
  EXPECT_EQ(runs[3].text, "Windows.");
  EXPECT_EQ(runs[4].text, "zai4 jian4");
}

TEST(Reader, SegmentsByMaximumProbability) {
  const Reader reader(Lexicon::builtin());
  // 银行行长 splits as 银行/行长 rather than around 行行, because that path has the higher probability in
  // the built-in table. Empty text gives no words.
  EXPECT_EQ(reader.segment("银行行长"), (std::vector<std::string>{"银行", "行长"}));
  EXPECT_EQ(reader.segment("我们重新开始"), (std::vector<std::string>{"我们", "重新", "开始"}));
  EXPECT_EQ(reader.segment(""), std::vector<std::string>{});
}

TEST(Reader, UserDictionaryOverridesAndJoinsTheSegmenter) {
  const UserDictionary user = UserDictionary::parse(
      "# my readings\n"
      "行长\txing2 zhang3\n"
      "喵星人\tmiao1 xing1 ren2\n"
      "不对劲\tbu4 dui4 jin4\n"
      "no tab here\n"
      "好\thao\n"
      "好人\thao3\n"
      "\n"
      "ab\ta1 b2\n");
  EXPECT_EQ(preview("银行行长", {}, &user), "yin2 hang2 xing2 zhang3");
  // A word the built-in table does not know: segmented as one and read as written.
  const Reader reader(Lexicon::builtin(), &user);
  EXPECT_EQ(reader.segment("我是喵星人"), (std::vector<std::string>{"我", "是", "喵星人"}));
  EXPECT_EQ(preview("我是喵星人", {}, &user), "wo3 shi4 miao1 xing1 ren2");
  // Written readings keep their tones.
  EXPECT_EQ(preview("不对劲", {}, &user), "bu4 dui4 jin4");
  // Without the dictionary, 不 before dui4 is changed to bu2; a user reading is taken exactly as
  // written.
  EXPECT_EQ(preview("不对劲"), "bu2 dui4 jin4");

  ASSERT_EQ(user.problems().size(), 4U);
  EXPECT_EQ(user.problems()[0].line, 5);
  EXPECT_EQ(user.problems()[1].line, 6);
  EXPECT_EQ(user.problems()[2].line, 7);
  EXPECT_EQ(user.problems()[3].line, 9);
  EXPECT_EQ(describe(user.problems()).substr(0, 8), "line 5: ");
  EXPECT_EQ(user.size(), 3U);
}

TEST(UserDictionary, AcceptsCrLfBomAndUmlaut) {
  // The leading BOM and the CR of each CRLF are dropped. ü is stored as v and capitals are
  // lowered, so "nü3" becomes "nv3" and "LV4" becomes "lv4".
  const UserDictionary user = UserDictionary::parse("\xEF\xBB\xBF女\tnü3\r\n绿\tLV4\r\n");
  EXPECT_TRUE(user.problems().empty()) << describe(user.problems());
  ASSERT_NE(user.find("女"), nullptr);
  EXPECT_EQ(user.find("女")->front(), "nv3");
  EXPECT_EQ(user.find("绿")->front(), "lv4");
}

TEST(UserDictionary, MissingFileIsEmptyAndAFolderIsAProblem) {
  const UserDictionary missing = UserDictionary::load("/nonexistent/vemora/dictionary.txt");
  EXPECT_EQ(missing.size(), 0U);
  EXPECT_TRUE(missing.problems().empty());
  const UserDictionary folder = UserDictionary::load("/");
  ASSERT_EQ(folder.problems().size(), 1U);
  EXPECT_EQ(folder.problems()[0].line, 0);
}

// A dictionary whose word length is at the cap is read; one character more
// and the line is refused with its number, the other lines still read.
TEST(UserDictionary, WordsLongerThanTheCapAreRefusedByLine) {
  // The reading always has one syllable per character, so the word's length is the only thing that
  // can make the line fail.
  const auto word = [](std::size_t characters) {
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) text += "哈";
    return text;
  };
  const auto reading = [](std::size_t characters) {
    std::string text = "ha1";
    for (std::size_t i = 1; i < characters; ++i) text += " ha1";
    return text;
  };
  constexpr std::size_t kCap = UserDictionary::kMaxWordCharacters;
  struct LengthCase {
    std::size_t characters;
    bool accepted;
  };
  for (const LengthCase c : {LengthCase{kCap, true}, LengthCase{kCap + 1, false}, LengthCase{3000, false}}) {
    SCOPED_TRACE(c.characters);
    const UserDictionary user =
        UserDictionary::parse("行长\txing2 zhang3\n" + word(c.characters) + "\t" + reading(c.characters) + "\n");
    EXPECT_NE(user.find("行长"), nullptr);
    EXPECT_EQ(user.find(word(c.characters)) != nullptr, c.accepted);
    if (c.accepted) {
      EXPECT_TRUE(user.problems().empty()) << describe(user.problems());
    } else {
      EXPECT_EQ(describe(user.problems()), "line 2: the word is longer than " + std::to_string(kCap) + " characters\n");
    }
  }
}

// Words of the longest length join the segmenter like short ones.
TEST(UserDictionary, AWordOfTheLongestLengthIsSegmentedAsOne) {
  std::string longest;
  std::string reading;
  // 哈 and 喵 alternate so the word is not a simple repeat. The reading ends in a space, which parse
  // accepts, as the empty problem list shows.
  for (std::size_t i = 0; i < UserDictionary::kMaxWordCharacters; ++i) {
    longest += i % 2 ? "喵" : "哈";
    reading += i % 2 ? "miao1 " : "ha1 ";
  }
  const UserDictionary user = UserDictionary::parse(longest + "\t" + reading + "\n");
  ASSERT_TRUE(user.problems().empty()) << describe(user.problems());
  const Reader reader(Lexicon::builtin(), &user);
  // The two copies stand back to back, and each must still come out as one word between 我 and 了.
  EXPECT_EQ(reader.segment("我" + longest + longest + "了"), (std::vector<std::string>{"我", longest, longest, "了"}));
}

// Login reads the dictionary on the caller's thread: anything but a regular
// file of bounded size is refused at once, by what the opened descriptor is;
// no file at all is no dictionary and no problem.
struct DictionaryFileCase {
  const char* name;
  // Creates the file, or names the path, inside the test's temporary folder.
  std::function<std::filesystem::path(const std::filesystem::path& dir)> make;
  const char* problem;  // "" when there is none
  std::size_t words;
  // Makes gtest print only the case's name, since the function member cannot be printed.
  friend void PrintTo(const DictionaryFileCase& c, std::ostream* out) { *out << c.name; }
};

class UserDictionaryFile : public ::testing::TestWithParam<DictionaryFileCase> {};

// Writes a file of exactly `bytes` bytes. Each 行长 line is 20 bytes (6 for the word, 1 tab, 12 for
// the reading, 1 newline), so for 45 bytes two lines fill 40 and five '#' follow. The padding
// starts after a newline, so it reads as a comment line.
std::filesystem::path fileOfSize(const std::filesystem::path& dir, std::size_t bytes) {
  const std::string line = "行长\txing2 zhang3\n";
  std::string text;
  while (text.size() + line.size() <= bytes) text += line;
  text.append(bytes - text.size(), '#');  // the last line is a comment
  const auto path = dir / "dictionary.txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST_P(UserDictionaryFile, IsReadOnlyWhenRegularAndSmallEnough) {
  const DictionaryFileCase& c = GetParam();
  const vemora::testing::TempDir dir;
  const std::filesystem::path path = c.make(dir.path());
  // The load runs on a thread of its own with a 60 s limit. If open() blocks on a FIFO, opening
  // the write end unblocked frees it, and O_NONBLOCK keeps the test itself from hanging when no
  // reader is waiting. get() then waits for the result either way.
  auto loading = std::async(std::launch::async, [&] { return UserDictionary::load(path); });
  if (loading.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
    // Stuck in open(), waiting for a writer: give it one so the test ends.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    ADD_FAILURE() << "loading " << path << " waited for a writer";
  }
  const UserDictionary user = loading.get();
  if (std::string(c.problem).empty()) {
    EXPECT_TRUE(user.problems().empty()) << describe(user.problems());
  } else {
    EXPECT_EQ(describe(user.problems()), std::string("line 0: ") + c.problem + "\n");
  }
  EXPECT_EQ(user.size(), c.words);
}

// A FIFO and /dev/null are refused as not regular files. A file of exactly kMaxBytes is read and
// holds 1 distinct word, since every line repeats 行长, while one byte more is refused. A missing
// file, and a path under a regular file, both count as no dictionary with no problem.
INSTANTIATE_TEST_SUITE_P(
    Kinds, UserDictionaryFile,
    ::testing::Values(
        DictionaryFileCase{"Fifo",
                           [](const std::filesystem::path& dir) {
                             const auto path = dir / "fifo";
                             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                             return path;
                           },
                           "not a regular file, not read", 0},
        DictionaryFileCase{"Device", [](const std::filesystem::path&) { return std::filesystem::path("/dev/null"); },
                           "not a regular file, not read", 0},
        DictionaryFileCase{"AtTheSizeCap",
                           [](const std::filesystem::path& dir) { return fileOfSize(dir, UserDictionary::kMaxBytes); },
                           "", 1},
        DictionaryFileCase{
            "OverTheSizeCap",
            [](const std::filesystem::path& dir) { return fileOfSize(dir, UserDictionary::kMaxBytes + 1); },
            "larger than 1 MiB, not read", 0},
        DictionaryFileCase{"Missing", [](const std::filesystem::path& dir) { return dir / "none.txt"; }, "", 0},
        DictionaryFileCase{"UnderAFile",
                           [](const std::filesystem::path& dir) {
                             // A regular file named config sits where the dictionary's folder
                             // would be, so the path below it cannot exist.
                             std::ofstream(dir / "config") << "a file where a folder should be\n";
                             return dir / "config" / "dictionary.txt";
                           },
                           "", 0}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(Lexicon, RefusesBytesThatAreNotATable) {
  const std::string junk(64, 'x');
  // 64 'x' bytes are not a table, so the constructor throws. The built-in table must be large,
  // must find 重新 with its first syllable chong2, and must not find a longer string that only
  // starts with a known word.
  EXPECT_THROW(Lexicon(std::as_bytes(std::span(junk))), LexiconError);
  EXPECT_GT(Lexicon::builtin().size(), 100000U);
  const auto entry = Lexicon::builtin().find("重新");
  ASSERT_TRUE(entry.has_value());
  EXPECT_EQ(Lexicon::builtin().syllable(*entry, 0), "chong2");
  EXPECT_FALSE(Lexicon::builtin().find("重新新新新").has_value());
}

}  // namespace
}  // namespace vemora::speech::reading
