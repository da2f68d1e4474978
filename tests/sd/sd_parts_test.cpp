// The module's pure parts: what it reads out of the server's SSML, the
// symbol words it puts back, voice choice, settings and the audio event.

#include <gtest/gtest.h>

#include <cstddef>
#include <fstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/sd/module_protocol.h"
#include "app/sd/module_settings.h"
#include "app/sd/module_wire.h"
#include "app/sd/ssml_text.h"
#include "app/sd/symbol_words.h"
#include "app/sd/voice_choice.h"
#include "sd/forging_mark_names.h"
#include "speech/voices.h"
#include "support/temp_dir.h"

namespace vemora::sd {

// How a failed check shows an item; found by GoogleTest beside SsmlItem.
void PrintTo(const SsmlItem& item, std::ostream* os) {
  *os << (item.kind == SsmlItem::Kind::Text ? "text" : "mark") << ::testing::PrintToString(item.value);
}

namespace {

SsmlItem text(std::string value) { return {SsmlItem::Kind::Text, std::move(value)}; }
SsmlItem mark(std::string value) { return {SsmlItem::Kind::Mark, std::move(value)}; }

struct SsmlCase {
  std::string ssml;
  std::vector<SsmlItem> items;
};

TEST(SsmlText, MarksTextAndEntities) {
  const std::vector<SsmlCase> cases = {
      {"<speak>你好</speak>", {text("你好")}},
      {"<speak>甲。<mark name=\"m1\"/>乙。</speak>", {text("甲。"), mark("m1"), text("乙。")}},
      {"<speak><mark name='__spd_0'/>a<mark  name = \"x y\" />b</speak>",
       {mark("__spd_0"), text("a"), mark("x y"), text("b")}},
      {"<speak>A &amp; B &lt;tag&gt; &quot;q&quot; &apos;</speak>", {text("A & B <tag> \"q\" '")}},
      {"<speak>&#20320;&#x597D;</speak>", {text("你好")}},
      // Unknown or broken entities and a bare "<" stay text.
      {"<speak>&nbsp; &#0; &#xD800; 1 < 2 &</speak>", {text("&nbsp; &#0; &#xD800; 1 < 2 &")}},
      // Other tags go; a sentence, paragraph or break keeps words apart.
      {"<?xml version=\"1.0\"?><speak><s>one</s><s>two</s><break time=\"1s\"/>three<!-- <mark name=\"no\"/> --></speak>",
       {text(" one  two  three")}},
      {"<speak><prosody rate=\"fast\">快</prosody><emphasis>重</emphasis></speak>", {text("快重")}},
      // Marks side by side, and at the very end.
      {"<speak>a<mark name=\"1\"/><mark name=\"2\"/></speak>", {text("a"), mark("1"), mark("2")}},
      // A tag left open at the end is kept as text rather than lost.
      {"<speak>a <b", {text("a <b")}},
  };
  for (const SsmlCase& c : cases) EXPECT_EQ(parseSsml(c.ssml), c.items) << c.ssml;
}

TEST(SsmlText, MarksWhoseNamesHoldControlCharactersAreDropped) {
  for (const std::string& name : vemora::testing::kForgingMarkNames) {
    EXPECT_EQ(parseSsml("<speak>甲<mark name=\"" + name + "\"/>乙<mark name=\"good\"/></speak>"),
              (std::vector<SsmlItem>{text("甲乙"), mark("good")}))
        << name;
  }
  // Names of other characters still arrive, entities resolved.
  for (const auto& [written, name] : std::vector<std::pair<std::string, std::string>>{
           {"x y", "x y"}, {"标记", "标记"}, {"a&amp;b", "a&b"}, {"a&#xA0;b", "a\xC2\xA0" "b"}, {"~", "~"}}) {
    EXPECT_EQ(parseSsml("<speak><mark name=\"" + written + "\"/></speak>"), std::vector<SsmlItem>{mark(name)})
        << written;
  }
}

TEST(SymbolWords, NumbersGetTheirSymbolsBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      // What Speech Dispatcher 0.11.4 sends for "利率是12.5%。" at each punctuation level.
      {"利率是12 .5 百分号 。", "利率是12.5% 。"},
      {"利率是12 .5 百分号  句号。", "利率是12.5%  句号。"},
      {"利率是12 .5 percent  句號 ", "利率是12.5%  句號 "},
      {"利率是12 .5 。", "利率是12.5 。"},
      {"利率是12 .5%。", "利率是12.5%。"},
      {"利率是12.5 百分号。", "利率是12.5%。"},
      {"利率是12.5百分号", "利率是12.5%"},
      {"12 点 5  百分号的人", "12.5%的人"},
      {"3点5", "3.5"},
      // Beside no digit the words are words.
      {"百分号是%的名字", "百分号是%的名字"},
      {"三点钟", "三点钟"},
      {"3点钟", "3点钟"},
      {"点5", "点5"},
      {"3 percentage points", "3 percentage points"},
      {"a . 5", "a . 5"},
      {"v1 . 2", "v1.2"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(restoreSymbolWords(in), out) << in;
}

TEST(VoiceChoice, LanguagesAndTypesMapToOurVoices) {
  struct Case {
    VoiceRequest request;
    std::string voice;
  };
  const std::vector<Case> cases = {
      {{}, "xiaoyan"},
      {{"zh", "", ""}, "xiaoyan"},
      {{"zh-CN", "male1", ""}, "xiaofeng"},
      // The one standard Mandarin man's voice, never a dialect.
      {{"zh-CN", "male2", ""}, "xiaofeng"},
      {{"zh", "MALE3", ""}, "xiaofeng"},
      {{"zh", "female1", ""}, "xiaoyan"},
      {{"zh", "female3", ""}, "xiaomeng"},
      {{"zh-yue", "female1", ""}, "xiaomei"},
      {{"zh-yue", "male2", ""}, "dalong"},
      {{"zh", "female2", ""}, "yanping"},
      {{"zh", "child_male", ""}, "babyxu"},
      {{"zh", "child_female", ""}, "nannan"},
      {{"zh-TW", "female1", ""}, "xiaolin"},
      {{"zh_TW", "", ""}, "xiaolin"},
      {{"yue", "male1", ""}, "dalong"},
      {{"zh-HK", "female1", ""}, "xiaomei"},
      {{"en", "female1", ""}, "catherine"},
      {{"en-US", "male2", ""}, "john"},
      {{"de", "male1", ""}, "xiaofeng"},  // a language we lack: Mandarin
      // A voice named from the list wins over language and type.
      {{"en", "male1", "xiaorong"}, "xiaorong"},
      {{"zh", "male1", "not-ours"}, "xiaofeng"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chooseVoice(c.request), findVoice(c.voice))
        << c.request.language << "/" << c.request.voiceType << "/" << c.request.synthesisVoice;
  }
  // No voice type of Mandarin lands on a dialect or Cantonese voice.
  for (const char* type : {"male1", "male2", "male3", "female1", "female2", "female3", "child_male", "child_female"}) {
    for (const char* language : {"", "zh", "zh-CN"}) {
      const std::string_view entry = kVoices[static_cast<std::size_t>(chooseVoice({language, type, ""}))].displayText;
      EXPECT_TRUE(entry.starts_with("普通话_")) << language << "/" << type << ": " << entry;
    }
  }
}

TEST(VoiceChoice, VoiceListByLanguage) {
  const std::vector<std::string> all = voiceListLines();
  ASSERT_EQ(all.size(), kVoices.size());
  EXPECT_EQ(all.front(), "xiaoyan\tzh-CN\tnone");
  EXPECT_EQ(all.back(), "john\ten-US\tnone");
  EXPECT_EQ(voiceListLines("yue"), (std::vector<std::string>{"xiaomei\tyue\tnone", "dalong\tyue\tnone"}));
  EXPECT_EQ(voiceListLines("zh-TW"), (std::vector<std::string>{"xiaolin\tzh-TW\tnone"}));
  EXPECT_EQ(voiceListLines("en").size(), 2u);
  EXPECT_EQ(voiceListLines("zh").size(), 13u);  // zh-CN and zh-TW
  EXPECT_TRUE(voiceListLines("fr").empty());
  EXPECT_TRUE(voiceListLines("zh", "male1").empty());
  EXPECT_EQ(voiceListLines("en", "none").size(), 2u);
}

TEST(ModuleSettings, WhatTheServerSetsAndWhatItRefuses) {
  ModuleSettings settings;
  // Every key the server sends before a message.
  const std::vector<std::pair<std::string, std::string>> sent = {
      {"pitch", "-100"},         {"pitch_range", "0"},    {"rate", "100"},        {"volume", "0"},
      {"punctuation_mode", "some"}, {"spelling_mode", "off"}, {"cap_let_recogn", "none"}, {"voice", "male1"},
      {"language", "zh"},        {"synthesis_voice", "NULL"},
  };
  for (const auto& [key, value] : sent) EXPECT_EQ(applySetting(settings, key, value), SettingResult::Applied) << key;
  const SessionOptions options = sessionOptions(settings);
  EXPECT_EQ(options.speed, "100");
  EXPECT_EQ(options.pitch, "0");
  EXPECT_EQ(options.volume, "50");
  EXPECT_EQ(options.voiceIndex, findVoice("xiaofeng"));
  EXPECT_EQ(options.textEncoding, "UTF8");

  for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
           {"rate", "101"}, {"rate", "-101"}, {"pitch", "1x"}, {"volume", ""}, {"voice", "robot"},
           {"punctuation_mode", "loud"}, {"spelling_mode", "maybe"}}) {
    EXPECT_EQ(applySetting(settings, key, value), SettingResult::BadValue) << key << "=" << value;
  }
  EXPECT_EQ(settings.rate, 100);  // unchanged by the refused values
  EXPECT_EQ(applySetting(settings, "future_key", "1"), SettingResult::UnknownKey);
}

TEST(ModuleSettings, ServerScaleOntoLibraryScale) {
  EXPECT_EQ(toLibraryScale(-100), 0);
  EXPECT_EQ(toLibraryScale(0), 50);
  EXPECT_EQ(toLibraryScale(100), 100);
}

// The server's own reading of a 705 block (src/server/output.c): header
// lines up to "705-AUDIO", a NUL, then the escaped data up to "\n".
std::vector<std::byte> serverDecode(const std::string& event, int& numSamples) {
  const std::size_t audio = event.find("705-AUDIO");
  EXPECT_NE(audio, std::string::npos);
  const std::string header = event.substr(0, audio);
  const std::size_t at = header.find("705-num_samples=");
  numSamples = std::stoi(header.substr(at + 16));
  EXPECT_EQ(event[audio + 9], '\0');
  std::size_t p = audio + 10;
  const std::size_t end = event.find('\n', p);
  std::vector<std::byte> data;
  for (; p < end; ++p) {
    char c = event[p];
    if (c == 0x7D) c = static_cast<char>(event[++p] ^ 0x20);
    data.push_back(static_cast<std::byte>(c));
  }
  EXPECT_EQ(event.substr(end), "\n705 AUDIO\n");
  return data;
}

TEST(ModuleWire, AudioEventEscapesNewlinesAndEscapes) {
  std::vector<std::byte> samples;
  for (int i = 0; i < 512; ++i) samples.push_back(static_cast<std::byte>(i % 256));
  samples.push_back(std::byte{'\n'});
  samples.push_back(std::byte{0x7D});
  const std::string event = audioEvent(samples, 16000);
  EXPECT_TRUE(event.starts_with("705-bits=16\n705-num_channels=1\n705-sample_rate=16000\n705-num_samples=257\n"
                                "705-big_endian=0\n705-AUDIO"));
  int numSamples = 0;
  EXPECT_EQ(serverDecode(event, numSamples), samples);
  EXPECT_EQ(numSamples, 257);
  // Only the closing newlines are raw.
  EXPECT_EQ(std::count(event.begin() + static_cast<long>(event.find("705-AUDIO")), event.end(), '\n'), 2);
}

TEST(ModuleConfigFile, ServerAudioSettingAndMistakes) {
  testing::TempDir dir;
  const auto write = [&](const std::string& content) {
    std::ofstream(dir / "vemora.conf") << content;
    return dir / "vemora.conf";
  };
  ModuleConfig config;
  std::string warnings;
  std::string error;
  ASSERT_TRUE(readModuleConfig(write("# comment\n\nVemoraServerAudio no\nDebug 1\n"), config, warnings, error));
  EXPECT_FALSE(config.serverAudio);
  EXPECT_NE(warnings.find("vemora.conf:4: unknown setting Debug"), std::string::npos) << warnings;
  EXPECT_FALSE(config.logText);
  ASSERT_TRUE(readModuleConfig(write("VemoraServerAudio \"yes\"\nVemoraLogText yes\n"), config, warnings, error));
  EXPECT_TRUE(config.serverAudio);
  EXPECT_TRUE(config.logText);
  EXPECT_FALSE(readModuleConfig(write("VemoraServerAudio perhaps\n"), config, warnings, error));
  EXPECT_NE(error.find("vemora.conf:1: VemoraServerAudio takes yes or no"), std::string::npos) << error;
  EXPECT_FALSE(readModuleConfig(dir / "missing.conf", config, warnings, error));
}

}  // namespace
}  // namespace vemora::sd
