// The sentence bytes are read in the session's text_encoding; bytes that do
// not decode are skipped.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "audio_features.h"
#include "speech_client.h"
#include "tests/support/encoded_text.h"

using namespace speech_test;
using vemora::testing::encoded;

namespace {

// Characters written alike in simplified and traditional Chinese, so that
// GB2312 and BIG5 can both hold the text; the ASCII blank puts a zero byte
// into its UTF-16 form.
constexpr std::string_view kText = "今天 我去上山看日出";
constexpr std::string_view kOtherText = "大家一起吃早饭吧";

Synthesis speak(std::string_view encoding, const std::string& bytes) {
  return synthesise_bytes(session_params("xiaoyan", "50", "50", "50", encoding), bytes.data(),
                          static_cast<unsigned int>(bytes.size()));
}

// The same text gives the same speech: the same length to within a few
// samples and the same loudness outline (eSpeak's own small random variation
// keeps the waveforms from matching sample for sample).
constexpr double kSameOutline = 0.98;  // one changed syllable already falls below

void expect_same_speech(const Synthesis& a, const Synthesis& b) {
  ASSERT_FALSE(a.samples.empty());
  const auto length = static_cast<double>(a.samples.size());
  EXPECT_NEAR(length, static_cast<double>(b.samples.size()), 0.005 * length);
  EXPECT_GT(outline_similarity(a.samples, b.samples), kSameOutline);
}

struct Encoding {
  const char* name;   // text_encoding value
  const char* iconv;  // how the test writes the bytes
};

void PrintTo(const Encoding& e, std::ostream* out) { *out << '"' << e.name << '"'; }

class Encodings : public LoggedIn, public ::testing::WithParamInterface<Encoding> {};

TEST_P(Encodings, GiveTheSameSpeechAsUtf8) {
  const Encoding& e = GetParam();
  const std::string bytes = encoded(kText, e.iconv);
  ASSERT_FALSE(bytes.empty()) << "cannot write the text in " << e.iconv;
  if (std::string_view(e.iconv) == "UTF-16LE") {
    ASSERT_NE(bytes.find('\0'), std::string::npos) << "UTF-16 text holds zero bytes";
  }
  const Synthesis reference = speak("UTF8", std::string(kText));
  const Synthesis result = speak(e.name, bytes);
  ASSERT_EQ(result.text_put, TTS_OK);
  expect_same_speech(result, reference);
}

INSTANTIATE_TEST_SUITE_P(SessionEncodings, Encodings,
                         ::testing::Values(Encoding{"GB2312", "GB2312"}, Encoding{"GBK", "GBK"},
                                           Encoding{"BIG5", "BIG5"}, Encoding{"UNICODE", "UTF-16LE"},
                                           Encoding{"GB18030", "GB18030"}, Encoding{"UTF8", "UTF-8"},
                                           Encoding{"unicode", "UTF-16LE"}, Encoding{"gbk", "GBK"},
                                           Encoding{"", "GB2312"}, Encoding{"KOI8-R", "UTF-8"}),
                         [](const auto& test) { return "case" + std::to_string(test.index); });

using EncodingChecks = LoggedIn;

TEST_F(EncodingChecks, DifferentTextIsToldApart) {
  // Shows that the comparison above fails for speech of another text.
  const Synthesis text = speak("UTF8", std::string(kText));
  const Synthesis other = speak("UTF8", std::string(kOtherText));
  ASSERT_FALSE(other.samples.empty());
  EXPECT_LT(outline_similarity(text.samples, other.samples), kSameOutline - 0.2);
}

TEST_F(EncodingChecks, TextIsReadInTheNamedEncodingOnly) {
  // GBK bytes read as UTF-8 are mostly invalid and give other speech.
  const Synthesis right = speak("GBK", encoded(kText, "GBK"));
  const Synthesis wrong = speak("UTF8", encoded(kText, "GBK"));
  EXPECT_LT(outline_similarity(right.samples, wrong.samples), kSameOutline - 0.2);
}

// Bytes that do not decode are skipped: the rest is spoken as if they were
// not there.
struct BadBytes {
  const char* label;
  const char* encoding;
  std::string bytes;
  std::string_view spoken;  // UTF-8 text of what remains readable
};

std::string utf16(std::string_view utf8) { return encoded(utf8, "UTF-16LE"); }

std::vector<BadBytes> bad_bytes() {
  const std::string gbk_a = encoded("今天我", "GBK");
  const std::string gbk_b = encoded("去上山", "GBK");
  return {
      {"gbk_invalid_lead", "GBK", gbk_a + "\xFF" + gbk_b, "今天我去上山"},
      {"gbk_cut_last_character", "GBK", gbk_a + gbk_b + "\xB0", "今天我去上山"},
      {"gbk_zero_byte_inside", "GBK", gbk_a + std::string(1, '\0') + gbk_b, "今天我去上山"},
      {"big5_invalid_trail", "BIG5", encoded("今天我", "BIG5") + "\xA4\x0A" + encoded("去上山", "BIG5"),
       "今天我去上山"},
      {"utf8_invalid_sequences", "UTF8", "今天我\xC3\x28\xC0\xAF\xED\xA0\x80去上山", "今天我(去上山"},
      {"utf16_lone_high_surrogate", "UNICODE", utf16("今天我") + std::string("\x00\xD8", 2) + utf16("去上山"),
       "今天我去上山"},
      {"utf16_lone_low_surrogate", "UNICODE", utf16("今天我") + std::string("\x00\xDC", 2) + utf16("去上山"),
       "今天我去上山"},
      {"utf16_odd_length", "UNICODE", utf16("今天我去上山") + "\x41", "今天我去上山"},
      {"utf16_byte_order_mark", "UNICODE", std::string("\xFF\xFE") + utf16("今天我去上山"), "今天我去上山"},
  };
}

void PrintTo(const BadBytes& c, std::ostream* out) { *out << c.label; }

class BadInput : public LoggedIn, public ::testing::WithParamInterface<BadBytes> {};

TEST_P(BadInput, IsSkippedAndTheRestSpoken) {
  const BadBytes& c = GetParam();
  const Synthesis result = speak(c.encoding, c.bytes);
  ASSERT_EQ(result.text_put, TTS_OK);
  EXPECT_TRUE(result.done);
  EXPECT_EQ(result.error, TTS_OK);
  const Synthesis clean = speak("UTF8", std::string(c.spoken));
  ASSERT_FALSE(result.samples.empty());
  EXPECT_NEAR(seconds(result.samples), seconds(clean.samples), 0.1 * seconds(clean.samples));
}

INSTANTIATE_TEST_SUITE_P(Encodings, BadInput, ::testing::ValuesIn(bad_bytes()),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(EncodingChecks, NothingReadableGivesNoAudioAndNoError) {
  for (const auto& [encoding, bytes] :
       std::vector<std::pair<const char*, std::string>>{{"GBK", "\xFF\xFF\xFF"},
                                                        {"UNICODE", std::string("\x00\xD8", 2)},
                                                        {"UNICODE", "\x41"},
                                                        {"UTF8", "\x80\x80"},
                                                        // Past U+10FFFF: iconv takes it for UTF-8.
                                                        {"UTF8", "\xF4\x90\x80\x80\xF7\xBF\xBF\xBF"},
                                                        {"UTF8", std::string(3, '\0')}}) {
    const Synthesis result = speak(encoding, bytes);
    EXPECT_EQ(result.text_put, TTS_OK) << encoding;
    EXPECT_TRUE(result.done) << encoding;
    EXPECT_EQ(result.error, TTS_OK) << encoding;
    EXPECT_TRUE(result.samples.empty()) << encoding;
  }
}

}  // namespace
