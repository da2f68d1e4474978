// Hostile texts through the real speech module: binary garbage, invalid
// UTF-8, control characters and markup-like text are spoken or refused with
// a reason, never crash, and give no more audio than their characters can
// say. A piece of the longest size speaks within the memory cap.

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <string_view>

#include "speech/speech_renderer.h"
#include "support/logged_in_renderer.h"
#include "speech/spoken_pieces.h"

namespace vemora {
namespace {

constexpr std::size_t kBytesPerSecond = 16000 * 2;

SpeechRenderer& renderer() { return testing::loggedInRenderer(); }

std::string garbage(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(bytes, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

// The most audio a text can honestly give at speed 0 with the first voice,
// counted from its characters as an independent reader (ICU) sees them:
// Chinese characters, Latin letters and digits are spoken; any other
// visible character is at most a pause, and pauses never come two in a row,
// so there are no more of them than spoken characters. Invalid bytes,
// blanks and control characters say nothing.
//
// The rates are the slowest cases measured with that voice at speed 0
// (see TheBoundFollowsTheSlowestTexts), each less its pauses.
constexpr double kHanSeconds = 0.51;     // a common character
constexpr double kLetterSeconds = 0.77;  // a letter said by its name
constexpr double kDigitSeconds = 2.04;   // a digit with the sign read with it: 1% is 百分之一
constexpr double kPauseSeconds = 0.56;   // a question mark
constexpr double kEdgeSeconds = 1.0;     // the silence around the whole
constexpr double kMargin = 1.25;

struct SpokenCharacters {
  std::size_t han = 0;
  std::size_t letters = 0;
  std::size_t digits = 0;
  std::size_t marks = 0;  // other visible characters
};

SpokenCharacters countSpoken(std::string_view utf8) {
  SpokenCharacters count;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto length = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) continue;  // an invalid sequence
    UErrorCode error = U_ZERO_ERROR;
    if (u_hasBinaryProperty(c, UCHAR_IDEOGRAPHIC)) {
      ++count.han;
    } else if (u_isalpha(c) && uscript_getScript(c, &error) == USCRIPT_LATIN) {
      ++count.letters;
    } else if (u_getNumericValue(c) != U_NO_NUMERIC_VALUE) {
      ++count.digits;
    } else if (u_isgraph(c)) {
      ++count.marks;
    }
  }
  return count;
}

// The characters at the slowest rates, and the bound with its margin.
double slowestSeconds(std::string_view utf8) {
  const SpokenCharacters c = countSpoken(utf8);
  const std::size_t spoken = c.han + c.letters + c.digits;
  return static_cast<double>(c.han) * kHanSeconds + static_cast<double>(c.letters) * kLetterSeconds +
         static_cast<double>(c.digits) * kDigitSeconds + static_cast<double>(std::min(c.marks, spoken)) * kPauseSeconds;
}

double mostSecondsAtSpeedZero(std::string_view utf8) { return kMargin * slowestSeconds(utf8) + kEdgeSeconds; }

double secondsOf(const RenderedSentence& rendered) {
  return static_cast<double>(rendered.audio.size()) / static_cast<double>(kBytesPerSecond);
}

struct HostileCase {
  const char* name;
  std::string text;
  const char* encoding;
  friend void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }
};

class HostileTextTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTextTest, IsSpokenOrRefusedWithBoundedAudio) {
  const HostileCase& c = GetParam();
  const RenderedSentence rendered =
      renderer().RenderSentence(c.text, SessionOptions{.speed = "0", .textEncoding = c.encoding});
  if (!rendered.ok()) {
    EXPECT_FALSE(rendered.reason.empty()) << "a refusal says why";
  }
  EXPECT_LE(secondsOf(rendered), mostSecondsAtSpeedZero(c.text));
  EXPECT_EQ(rendered.audio.size() % 2, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, HostileTextTest,
    ::testing::Values(HostileCase{"binary_garbage_utf8", garbage(4096, 1), "UTF8"},
                      HostileCase{"binary_garbage_gbk", garbage(4096, 2), "GBK"},
                      HostileCase{"binary_garbage_unicode", garbage(4097, 3), "UNICODE"},
                      HostileCase{"zero_bytes", std::string(64, '\0'), "UTF8"},
                      HostileCase{"invalid_utf8", "\xff\xfe\xc0\xaf\xed\xa0\x80好\xe4\xbd", "UTF8"},
                      HostileCase{"control_characters", "一\x01\x02\x07\x08\x1b[31m二\r\n\t\x7f三。", "UTF8"},
                      HostileCase{"markup",
                                  "<speak><prosody rate=\"x-slow\">你好</prosody><audio src=\"/etc/passwd\"/>"
                                  "</speak>&amp;&#0;&#x110000;<!-- -->",
                                  "UTF8"},
                      HostileCase{"espeak_phoneme_brackets", "[[h@'loU]] [[ni3 hau3]] 你好", "UTF8"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// The rates are those of the slowest cases: each of them takes about as long
// as its characters at those rates, so the bound is no looser than its margin.
TEST(HostileText, TheBoundFollowsTheSlowestTexts) {
  for (const std::string_view text : {"的一是不了人我在有他这中大来上国个到说们", "w,w,w,w,w,w,w,w,w,w,",
                                      "1%,1%,1%,1%,1%,1%,1%,1%,1%,1%,", "的？的？的？的？的？的？的？的？的？的？"}) {
    SCOPED_TRACE(text);
    const RenderedSentence rendered =
        renderer().RenderSentence(text, SessionOptions{.speed = "0", .textEncoding = "UTF8"});
    ASSERT_TRUE(rendered.ok()) << rendered.reason;
    EXPECT_LE(secondsOf(rendered), mostSecondsAtSpeedZero(text));
    EXPECT_GT(secondsOf(rendered), 0.8 * slowestSeconds(text));
  }
}

TEST(HostileText, APieceOfTheLongestSizeStaysWithinTheMemoryCap) {
  // The slowest case measured: common Chinese characters at speed 0.
  std::string piece;
  const std::string characters = "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去";
  for (std::size_t i = 0; piece.size() < kMaxPieceCharacters * 3; i = (i + 3 * 7) % characters.size()) {
    piece += characters.substr(i, 3);
  }
  // As long as a piece after the first may be.
  ASSERT_EQ(CutLongSentence(piece, kMaxPieceCharacters, kMaxPieceCharacters).size(), 1u);
  const RenderedSentence rendered =
      renderer().RenderSentence(piece, SessionOptions{.speed = "0", .textEncoding = "UTF8"});
  ASSERT_TRUE(rendered.ok()) << rendered.reason;
  EXPECT_LE(rendered.audio.size(), std::size_t{32} << 20) << "a piece needs at most 32 MiB of audio";
  EXPECT_GT(rendered.audio.size(), std::size_t{8} << 20) << "and the piece is a real test of the cap";
}

}  // namespace
}  // namespace vemora
