// Hostile texts through the real speech module: binary garbage, invalid
// UTF-8, control characters and markup-like text are spoken or refused with
// a reason, never crash, and give no more audio than their characters can
// say. A piece of the longest size speaks within the memory cap.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "speech/application_id.h"
#include "speech/speech_renderer.h"
#include "speech/spoken_pieces.h"

namespace vemora {
namespace {

constexpr std::size_t kBytesPerSecond = 16000 * 2;

SpeechRenderer& renderer() {
  static SpeechRenderer* shared = [] {
    auto* r = new SpeechRenderer;
    EXPECT_EQ(r->Login(ApplicationId()), 0);
    return r;
  }();
  return *shared;
}

std::string garbage(std::size_t bytes, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(bytes, '\0');
  for (char& c : out) c = static_cast<char>(random() & 0xFF);
  return out;
}

struct HostileCase {
  const char* name;
  std::string text;
  const char* encoding;
};

class HostileTextTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileTextTest, IsSpokenOrRefusedWithBoundedAudio) {
  const HostileCase& c = GetParam();
  const RenderedSentence rendered =
      renderer().RenderSentence(c.text, SessionOptions{.speed = "0", .textEncoding = c.encoding});
  if (!rendered.ok()) {
    EXPECT_FALSE(rendered.reason.empty()) << "a refusal says why";
  }
  // At the slowest speed nothing says more than a second a byte.
  EXPECT_LE(rendered.audio.size(), (c.text.size() + 2) * kBytesPerSecond) << rendered.audio.size();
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

TEST(HostileText, APieceOfTheLongestSizeStaysWithinTheMemoryCap) {
  // The slowest case measured: common Chinese characters at speed 0.
  std::string piece;
  const std::string characters = "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去";
  for (std::size_t i = 0; piece.size() < kMaxPieceCharacters * 3; i = (i + 3 * 7) % characters.size()) {
    piece += characters.substr(i, 3);
  }
  ASSERT_EQ(CutLongSentence(piece).size(), 1u);
  const RenderedSentence rendered =
      renderer().RenderSentence(piece, SessionOptions{.speed = "0", .textEncoding = "UTF8"});
  ASSERT_TRUE(rendered.ok()) << rendered.reason;
  EXPECT_LE(rendered.audio.size(), std::size_t{32} << 20) << "a piece needs at most 32 MiB of audio";
  EXPECT_GT(rendered.audio.size(), std::size_t{8} << 20) << "and the piece is a real test of the cap";
}

}  // namespace
}  // namespace vemora
