// sd_vemora driven through its pipes as Speech Dispatcher drives it: INIT,
// AUDIO, LOGLEVEL, LIST VOICES, SET, SPEAK with an SSML mark, STOP in the
// middle of a long text, QUIT; the audio read back from the 705 events, or
// from SDL's disk driver when the module plays it itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "module_process.h"
#include "sd/forging_mark_names.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vemora::testing {
namespace {

constexpr auto kBound = std::chrono::seconds(120);

// What came back while a message was spoken.
struct Heard {
  std::vector<std::string> events;  // "701 BEGIN", "700 name", "705" (each block), "702 END", replies ... in order
  std::vector<std::int16_t> audio;  // every 705 block's samples, joined
  std::vector<std::pair<std::string, std::size_t>> marks;  // name, samples heard before it
  bool bad = false;                 // a malformed event
  std::string last() const { return events.empty() ? "" : events.back(); }
};

// The samples of one 705 event, unescaped as the server does.
bool decodeAudio(const std::vector<std::string>& lines, std::vector<std::int16_t>& audio) {
  long numSamples = -1;
  std::string data;
  for (const std::string& line : lines) {
    if (line.starts_with("705-num_samples=")) numSamples = std::stol(line.substr(16));
    if (line.starts_with("705-AUDIO")) {
      if (line.size() < 10 || line[9] != '\0') return false;
      for (std::size_t i = 10; i < line.size(); ++i) {
        char c = line[i];
        if (c == 0x7D && i + 1 < line.size()) c = static_cast<char>(line[++i] ^ 0x20);
        data += c;
      }
    }
  }
  if (numSamples < 0 || data.size() != static_cast<std::size_t>(numSamples) * 2) return false;
  const std::size_t at = audio.size();
  audio.resize(at + data.size() / 2);
  std::memcpy(audio.data() + at, data.data(), data.size());
  return true;
}

double rms(const std::vector<std::int16_t>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  to = std::min(to, samples.size());
  if (to <= from) return 0;
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(to - from));
}

class SdProtocol : public ::testing::Test {
 protected:
  void start(const std::string& config = "", std::map<std::string, std::string> environment = {}) {
    std::ofstream(dir_ / "vemora.conf") << config;
    environment.emplace("XDG_RUNTIME_DIR", (dir_ / "").string());
    module_ = std::make_unique<ModuleProcess>(VEMORA_SD_MODULE, std::vector<std::string>{(dir_ / "vemora.conf").string()},
                                              environment, (dir_ / "module.log").string());
    module_->send("INIT\n");
    expectReply("299 OK LOADED SUCCESSFULLY");
  }

  // Sends `command`, expects `ack`, sends `block` and its closing ".",
  // returns the last line of the answer.
  std::string block(const std::string& command, const std::string& ack, const std::string& block) {
    module_->send(command + "\n");
    expectReply(ack);
    module_->send(block + "\n.\n");
    return answer();
  }

  // The last line of the next reply; events of a message being spoken
  // meanwhile (BEGIN, marks, audio) are passed over.
  std::string answer() {
    while (true) {
      const auto lines = module_->readReply(kBound);
      if (lines.empty()) return "(nothing)";
      const std::string& last = lines.back();
      if (last != "701 BEGIN" && last != "700 INDEX MARK" && last != "705 AUDIO") return last;
    }
  }

  void expectReply(const std::string& last) {
    const std::string got = answer();
    ASSERT_NE(got, "(nothing)") << "no reply; module log:\n" << readFile(dir_ / "module.log");
    EXPECT_EQ(got, last);
  }

  void speak(const std::string& ssml, const std::string& command = "SPEAK") {
    EXPECT_EQ(block(command, "202 OK RECEIVING MESSAGE", ssml), "200 OK SPEAKING");
  }

  // Events until one of 702 END, 703 STOP, 704 PAUSE; `onAudio` sees each
  // 705 block as it arrives.
  template <typename OnAudio>
  Heard listen(OnAudio&& onAudio) {
    Heard heard;
    while (true) {
      const auto lines = module_->readReply(kBound);
      if (lines.empty() || !endsReply(lines.back())) {
        heard.events.push_back("(no end)");
        return heard;
      }
      // Every line is a reply or event line: a three-digit code, then "-" or a blank.
      for (const std::string& line : lines) {
        if (line.size() < 4 || !std::all_of(line.begin(), line.begin() + 3, [](char c) { return c >= '0' && c <= '9'; }) ||
            (line[3] != '-' && line[3] != ' ')) {
          heard.bad = true;
        }
      }
      const std::string& last = lines.back();
      if (last == "705 AUDIO") {
        if (!decodeAudio(lines, heard.audio)) heard.bad = true;
        heard.events.push_back("705");
        onAudio(heard);
      } else if (last == "700 INDEX MARK") {
        if (lines.size() != 2 || !lines[0].starts_with("700-")) heard.bad = true;
        const std::string name = lines[0].substr(4);
        heard.events.push_back("700 " + name);
        heard.marks.emplace_back(name, heard.audio.size());
      } else {
        heard.events.push_back(last);
        if (last == "702 END" || last == "703 STOP" || last == "704 PAUSE") return heard;
      }
    }
  }
  Heard listen() {
    return listen([](const Heard&) {});
  }

  void quit() {
    module_->send("QUIT\n");
    expectReply("210 OK QUIT");
    EXPECT_EQ(module_->wait(kBound), 0);
  }

  TempDir dir_;
  std::unique_ptr<ModuleProcess> module_;
};

// What Speech Dispatcher 0.11.4 sends before every message.
const std::string kSettings =
    "pitch=0\npitch_range=0\nrate=20\nvolume=100\npunctuation_mode=some\nspelling_mode=off\n"
    "cap_let_recogn=none\nvoice=female1\nlanguage=zh\nsynthesis_voice=NULL";

std::string longText() {
  std::string text = "<speak>";
  // One long sentence: its first piece (100 characters) is over 20 s of audio.
  for (int i = 0; i < 40; ++i) text += "这是一段很长的文字，用来试一试在中间停下来的时候会不会马上安静，";
  return text + "完了。</speak>";
}

TEST_F(SdProtocol, ServerAudioSpeaksMarksStopsAndQuits) {
  start();
  EXPECT_EQ(block("AUDIO", "207 OK RECEIVING AUDIO SETTINGS", "audio_output_method=server"), "203 OK AUDIO INITIALIZED");
  EXPECT_EQ(block("LOGLEVEL", "207 OK RECEIVING LOGLEVEL SETTINGS", "log_level=3"), "203 OK LOGLEVEL SET");

  module_->send("LIST VOICES\n");
  auto voices = module_->readReply(kBound);
  ASSERT_EQ(voices.size(), 18u);
  EXPECT_EQ(voices[0], "200-xiaoyan\tzh-CN\tnone");
  EXPECT_EQ(voices[17], "200 OK VOICE LIST SENT");
  module_->send("LIST VOICES yue\n");
  voices = module_->readReply(kBound);
  EXPECT_EQ(voices, (std::vector<std::string>{"200-xiaomei\tyue\tnone", "200-dalong\tyue\tnone",
                                              "200 OK VOICE LIST SENT"}));

  EXPECT_EQ(block("SET", "203 OK RECEIVING SETTINGS", kSettings), "203 OK SETTINGS RECEIVED");
  speak("<speak>你好。<mark name=\"middle\"/>今天天气很好。</speak>");
  const Heard heard = listen();
  EXPECT_FALSE(heard.bad);
  ASSERT_GE(heard.events.size(), 5u);
  EXPECT_EQ(heard.events.front(), "701 BEGIN");
  EXPECT_EQ(heard.events[1], "705");
  EXPECT_EQ(heard.last(), "702 END");
  ASSERT_EQ(heard.marks.size(), 1u);
  EXPECT_EQ(heard.marks[0].first, "middle");
  // The mark falls between the two sentences' audio, each of it speech.
  const std::size_t at = heard.marks[0].second;
  EXPECT_GT(at, 16000u * 3 / 10);
  EXPECT_GT(heard.audio.size() - at, 16000u * 6 / 10);
  EXPECT_GT(rms(heard.audio, 0, at), 300);
  EXPECT_GT(rms(heard.audio, at), 300);

  // A stop in the middle of a long text. LIST VOICES right after STOP: its
  // reply shows the module has taken the STOP, and at most the one audio
  // block already on its way may follow it before "703 STOP".
  EXPECT_EQ(block("SET", "203 OK RECEIVING SETTINGS", kSettings), "203 OK SETTINGS RECEIVED");
  speak(longText());
  bool stopSent = false;
  const Heard stopped = listen([&](const Heard&) {
    if (!stopSent) module_->send("STOP\nLIST VOICES yue\n");
    stopSent = true;
  });
  EXPECT_FALSE(stopped.bad);
  EXPECT_EQ(stopped.last(), "703 STOP");
  const auto reply = std::find(stopped.events.begin(), stopped.events.end(), "200 OK VOICE LIST SENT");
  if (reply != stopped.events.end()) {
    EXPECT_LE(std::count(reply, stopped.events.end(), "705"), 1) << "audio went on after the STOP was taken";
  } else {
    // The worker was quicker: its STOP came before the reply.
    EXPECT_EQ(module_->readReply(kBound).back(), "200 OK VOICE LIST SENT");
  }
  // A STOP with nothing being spoken is no error and says nothing: the next
  // line is the next command's reply, with no audio left over in between.
  module_->send("STOP\n");
  EXPECT_EQ(block("SET", "203 OK RECEIVING SETTINGS", kSettings), "203 OK SETTINGS RECEIVED");
  speak("<speak>好。</speak>");
  const Heard after = listen();
  ASSERT_GE(after.events.size(), 3u);
  EXPECT_EQ(after.events.front(), "701 BEGIN");
  EXPECT_EQ(after.events[1], "705");
  EXPECT_EQ(after.last(), "702 END");
  quit();
}

// A mark whose name holds a line break or another control character is
// dropped: no line of it can end the message early in the server's eyes or
// forge any other event, and a normal mark after it still arrives in place.
TEST_F(SdProtocol, MarkNamesCannotForgeEvents) {
  start();
  EXPECT_EQ(block("AUDIO", "207 OK RECEIVING AUDIO SETTINGS", "audio_output_method=server"), "203 OK AUDIO INITIALIZED");
  for (const std::string& name : kForgingMarkNames) {
    SCOPED_TRACE(name);
    EXPECT_EQ(block("SET", "203 OK RECEIVING SETTINGS", kSettings), "203 OK SETTINGS RECEIVED");
    speak("<speak>好。<mark name=\"" + name + "\"/>好。<mark name=\"good\"/></speak>");
    const Heard heard = listen();
    EXPECT_FALSE(heard.bad);
    ASSERT_GE(heard.events.size(), 4u);
    EXPECT_EQ(heard.events.front(), "701 BEGIN");
    EXPECT_EQ(heard.events[heard.events.size() - 2], "700 good");
    EXPECT_EQ(heard.last(), "702 END");
    ASSERT_EQ(heard.marks.size(), 1u);
    EXPECT_GT(heard.marks[0].second, 0u);
    EXPECT_EQ(heard.marks[0].second, heard.audio.size()) << "the mark comes after both sentences";
    // Nothing is left over after the end: the next line is this reply.
    module_->send("LIST VOICES yue\n");
    EXPECT_EQ(module_->readReply(kBound),
              (std::vector<std::string>{"200-xiaomei\tyue\tnone", "200-dalong\tyue\tnone", "200 OK VOICE LIST SENT"}));
  }
  quit();
}

TEST_F(SdProtocol, CharacterKeyIconAndMistakes) {
  start();
  // Before AUDIO the sound has nowhere to go.
  EXPECT_EQ(block("SPEAK", "202 OK RECEIVING MESSAGE", "<speak>好</speak>"), "301 ERROR CANT SPEAK");
  EXPECT_EQ(block("AUDIO", "207 OK RECEIVING AUDIO SETTINGS", "audio_output_method=server"), "203 OK AUDIO INITIALIZED");
  // A refused value is named, and the settings before it still hold.
  EXPECT_EQ(block("SET", "203 OK RECEIVING SETTINGS", "rate=500"), "303 ERROR INVALID PARAMETER OR VALUE");
  EXPECT_EQ(block("SET", "203 OK RECEIVING SETTINGS", "rate"), "302 ERROR BAD SYNTAX");
  module_->send("HELLO\n");
  expectReply("300 ERR UNKNOWN COMMAND");
  // Orca's three one-line messages; more than one line is refused.
  for (const std::string& command : {"CHAR", "KEY", "SOUND_ICON"}) {
    speak(command == "CHAR" ? "space" : command == "KEY" ? "shift_a" : "message", command);
    const Heard heard = listen();
    EXPECT_EQ(heard.last(), "702 END") << command;
    EXPECT_GT(rms(heard.audio), 300) << command;
  }
  EXPECT_EQ(block("KEY", "202 OK RECEIVING MESSAGE", "a\nb"), "305 DATA MORE THAN ONE LINE");
  EXPECT_EQ(block("SPEAK", "202 OK RECEIVING MESSAGE", ""), "301 ERROR CANT SPEAK");
  // A line of the text that starts with a dot comes with one more.
  speak("<speak>好\n..</speak>");
  EXPECT_EQ(listen().last(), "702 END");
  // A second message while one is spoken is refused; the first goes on.
  speak(longText());
  EXPECT_EQ(block("SPEAK", "202 OK RECEIVING MESSAGE", "<speak>又</speak>"), "301 ERROR CANT SPEAK");
  // And the audio output is not changed under it.
  EXPECT_EQ(block("AUDIO", "207 OK RECEIVING AUDIO SETTINGS", "audio_output_method=alsa"), "300 MODULE ERROR");
  module_->send("STOP\n");
  EXPECT_EQ(listen().last(), "703 STOP");
  quit();
}

TEST_F(SdProtocol, OwnPlaybackWhenServerAudioIsRefused) {
  const auto sound = dir_ / "sound.raw";
  start("VemoraServerAudio no\n", {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", sound.string()}});
  // The server's first offer is refused; its own method then comes.
  EXPECT_EQ(block("AUDIO", "207 OK RECEIVING AUDIO SETTINGS", "audio_output_method=server"),
            "303 ERROR INVALID PARAMETER OR VALUE");
  EXPECT_EQ(block("AUDIO", "207 OK RECEIVING AUDIO SETTINGS",
                  "audio_output_method=pulse\naudio_oss_device=/dev/dsp\naudio_alsa_device=default\n"
                  "audio_nas_server=tcp/localhost:5450\naudio_pulse_device=default\naudio_pulse_min_length=1"),
            "203 OK AUDIO INITIALIZED");
  EXPECT_EQ(block("SET", "203 OK RECEIVING SETTINGS", kSettings), "203 OK SETTINGS RECEIVED");
  speak("<speak>你好。<mark name=\"middle\"/>再见。</speak>");
  const Heard heard = listen();
  EXPECT_EQ(heard.events, (std::vector<std::string>{"701 BEGIN", "700 middle", "702 END"}));
  EXPECT_TRUE(heard.audio.empty());  // nothing through the server
  // The audio came out of the device.
  const std::string played = readFile(sound);
  std::vector<std::int16_t> samples(played.size() / 2);
  std::memcpy(samples.data(), played.data(), samples.size() * 2);
  EXPECT_GT(rms(samples), 300);

  speak(longText());
  module_->send("STOP\n");
  EXPECT_EQ(listen().last(), "703 STOP");
  // PAUSE halts it too, and says so.
  speak(longText());
  module_->send("PAUSE\n");
  EXPECT_EQ(listen().last(), "704 PAUSE");
  quit();
}

TEST_F(SdProtocol, EndOfInputEndsTheModule) {
  start();
  module_->closeInput();
  EXPECT_EQ(module_->wait(kBound), 0);
}

TEST_F(SdProtocol, WithoutInitItRefusesToRun) {
  std::ofstream(dir_ / "vemora.conf") << "";
  ModuleProcess module(VEMORA_SD_MODULE, {(dir_ / "vemora.conf").string()}, {}, (dir_ / "module.log").string());
  module.send("SPEAK\n");
  EXPECT_EQ(module.wait(kBound), 3);
  EXPECT_NE(readFile(dir_ / "module.log").find("did not start with INIT"), std::string::npos);
}

}  // namespace
}  // namespace vemora::testing
