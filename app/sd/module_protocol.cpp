#include "app/sd/module_protocol.h"

#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "app/sd/module_settings.h"
#include "app/sd/module_speaker.h"
#include "app/sd/ssml_text.h"
#include "app/sd/symbol_words.h"
#include "app/sd/voice_choice.h"
#include "speech/speech_renderer.h"

namespace vemora::sd {
namespace {

constexpr std::string_view kBadSyntax = "302 ERROR BAD SYNTAX\n";
constexpr std::string_view kBadParameter = "303 ERROR INVALID PARAMETER OR VALUE\n";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The lines of a block ended by a line ".", with the server's extra leading
// dot taken off; nullopt when the input ends first.
std::optional<std::vector<std::string>> readBlock(LineReader& in) {
  std::vector<std::string> lines;
  while (true) {
    std::optional<std::string> line = in.next();
    if (!line) return std::nullopt;
    if (*line == ".") return lines;
    if (!line->empty() && line->front() == '.') line->erase(0, 1);
    lines.push_back(std::move(*line));
  }
}

// "key=value" lines split at the first "=".
std::optional<std::pair<std::string_view, std::string_view>> keyValue(std::string_view line) {
  const auto equals = line.find('=');
  if (equals == std::string_view::npos || equals == 0 || equals + 1 == line.size()) return std::nullopt;
  return std::pair{line.substr(0, equals), line.substr(equals + 1)};
}

// The words a KEY or SOUND_ICON name is said as: SSIP joins its parts with
// "_" ("shift_a", "kp-enter"), except for the key "underscore" itself.
std::string spokenName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c == '_' || c == '-') c = ' ';
  }
  return out;
}

enum class MessageType { Text, Char, Key, SoundIcon };

}  // namespace

bool readModuleConfig(const std::filesystem::path& file, ModuleConfig& config, std::string& warnings,
                      std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read the configuration file " + file.string();
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::string_view text = trim(line);
    if (text.empty() || text.front() == '#') continue;
    const auto blank = text.find_first_of(" \t");
    const std::string_view key = text.substr(0, blank);
    std::string_view value = blank == std::string_view::npos ? std::string_view{} : trim(text.substr(blank));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    const std::string where = file.string() + ":" + std::to_string(number) + ": ";
    bool* flag = key == "VemoraServerAudio" ? &config.serverAudio : key == "VemoraLogText" ? &config.logText : nullptr;
    if (flag != nullptr) {
      if (value == "yes" || value == "1") {
        *flag = true;
      } else if (value == "no" || value == "0") {
        *flag = false;
      } else {
        error = where + std::string(key) + " takes yes or no, not \"" + std::string(value) + "\"";
        return false;
      }
    } else {
      warnings += where + "unknown setting " + std::string(key) + " skipped\n";
    }
  }
  return true;
}

ModuleProtocol::~ModuleProtocol() {
  if (debugLog_) std::fclose(debugLog_);
}

void ModuleProtocol::log(const std::string& line) {
  std::fprintf(stderr, "sd_vemora: %s\n", line.c_str());
  if (debugLog_) {
    std::fprintf(debugLog_, "sd_vemora: %s\n", line.c_str());
    std::fflush(debugLog_);
  }
}

int ModuleProtocol::run() {
  const std::optional<std::string> first = in_.next();
  if (!first || *first != "INIT") {
    log("the server did not start with INIT");
    return 3;
  }
  SpeechRenderer renderer;
  if (const int error = renderer.Login(); error != 0) {
    out_.send("399-the speech library cannot start: " + SpeechRenderer::ErrorMessage(error) +
              "\n399 ERR CANT INIT MODULE\n");
    return 1;
  }
  out_.send("299-Vemora: Chinese-first speech, seventeen voices\n299 OK LOADED SUCCESSFULLY\n");

  ModuleSpeaker speaker(out_, renderer);
  ModuleSettings settings;

  const auto speak = [&](MessageType type) {
    out_.send("202 OK RECEIVING MESSAGE\n");
    const auto block = readBlock(in_);
    if (!block) return false;
    std::string text;
    for (const std::string& line : *block) {
      if (!text.empty()) text += '\n';
      text += line;
    }
    if (text.empty()) return out_.send("301 ERROR CANT SPEAK\n"), true;
    if (type != MessageType::Text && block->size() > 1) return out_.send("305 DATA MORE THAN ONE LINE\n"), true;
    // Busy, or no AUDIO yet (nowhere for the sound to go).
    if (speaker.busy() || !speaker.audioReady()) return out_.send("301 ERROR CANT SPEAK\n"), true;

    std::vector<SsmlItem> items;
    const SessionOptions options = sessionOptions(settings);
    switch (type) {
      case MessageType::Text:
        items = parseSsml(text);
        for (SsmlItem& item : items) {
          if (item.kind == SsmlItem::Kind::Text) item.value = restoreSymbolWords(item.value);
          if (config_.logText || logLevel_ >= 5) log((item.kind == SsmlItem::Kind::Text ? "text: " : "mark: ") + item.value);
        }
        break;
      case MessageType::Char:
        if (text == "space") text = voiceLanguage(options.voiceIndex).starts_with("en") ? "space" : "空格";
        items.push_back({SsmlItem::Kind::Text, text});
        break;
      case MessageType::Key:
        items.push_back({SsmlItem::Kind::Text, text == "underscore" ? text : spokenName(text)});
        break;
      case MessageType::SoundIcon:
        items.push_back({SsmlItem::Kind::Text, spokenName(text)});
        break;
    }
    // The reply goes before the worker starts, so no event precedes it.
    out_.send("200 OK SPEAKING\n");
    speaker.speak(std::move(items), options);
    return true;
  };

  // Reads a SET-like block; the reply after "." is `done`, or the first error.
  const auto settingsBlock = [&](std::string_view ack, std::string_view done, auto&& take) {
    out_.send(ack);
    const auto block = readBlock(in_);
    if (!block) return false;
    std::string_view error;
    for (const std::string& line : *block) {
      const auto pair = keyValue(line);
      if (!pair) {
        if (error.empty()) error = kBadSyntax;
        continue;
      }
      if (!take(pair->first, pair->second) && error.empty()) error = kBadParameter;
    }
    out_.send(error.empty() ? done : error);
    return true;
  };

  while (true) {
    const std::optional<std::string> line = in_.next();
    if (!line) return 0;  // the server is gone
    const std::string_view command = *line;
    bool inputLeft = true;
    if (command == "SPEAK") {
      inputLeft = speak(MessageType::Text);
    } else if (command == "CHAR") {
      inputLeft = speak(MessageType::Char);
    } else if (command == "KEY") {
      inputLeft = speak(MessageType::Key);
    } else if (command == "SOUND_ICON") {
      inputLeft = speak(MessageType::SoundIcon);
    } else if (command == "STOP") {
      speaker.stop();
    } else if (command == "PAUSE") {
      speaker.pause();
    } else if (command == "SET") {
      inputLeft = settingsBlock("203 OK RECEIVING SETTINGS\n", "203 OK SETTINGS RECEIVED\n",
                                [&](std::string_view key, std::string_view value) {
                                  const SettingResult result = applySetting(settings, key, value);
                                  if (result == SettingResult::UnknownKey) log("unknown setting " + std::string(key));
                                  return result != SettingResult::BadValue;
                                });
    } else if (command == "AUDIO") {
      std::string method;
      std::vector<std::string> otherKeys;
      out_.send("207 OK RECEIVING AUDIO SETTINGS\n");
      const auto block = readBlock(in_);
      if (!block) return 0;
      bool syntax = true;
      for (const std::string& entry : *block) {
        const auto pair = keyValue(entry);
        if (!pair) {
          syntax = false;
        } else if (pair->first == "audio_output_method") {
          method = pair->second;
        }
      }
      if (!syntax) {
        out_.send(kBadSyntax);
      } else if (speaker.busy()) {
        // The worker is using the output; the server sends AUDIO only before speaking.
        out_.send("300-a message is being spoken\n300 MODULE ERROR\n");
      } else if (method == "server") {
        // Refused when the configuration says so: the server then sends its own method.
        if (config_.serverAudio) {
          speaker.useServerAudio();
          out_.send("203 OK AUDIO INITIALIZED\n");
        } else {
          out_.send(kBadParameter);
        }
      } else if (std::string reason; speaker.openOwnAudio(reason)) {
        log("playing through the audio library (the server asked for " + (method.empty() ? "nothing" : method) + ")");
        out_.send("203 OK AUDIO INITIALIZED\n");
      } else {
        out_.send("300-" + reason + "\n300 MODULE ERROR\n");
      }
    } else if (command == "LOGLEVEL") {
      inputLeft = settingsBlock("207 OK RECEIVING LOGLEVEL SETTINGS\n", "203 OK LOGLEVEL SET\n",
                                [&](std::string_view key, std::string_view value) {
                                  if (key != "log_level" || value.size() != 1 || value[0] < '0' || value[0] > '5') {
                                    return false;
                                  }
                                  logLevel_ = value[0] - '0';
                                  return true;
                                });
    } else if (command.starts_with("DEBUG")) {
      const std::string_view rest = trim(command.substr(5));
      if (rest == "OFF") {
        if (debugLog_) std::fclose(debugLog_);
        debugLog_ = nullptr;
        out_.send("200 OK DEBUGGING OFF\n");
      } else if (rest.starts_with("ON ") && !trim(rest.substr(3)).empty()) {
        // The server names the file its modules' debugging goes to.
        std::FILE* file = std::fopen(std::string(trim(rest.substr(3))).c_str(), "a");
        if (!file) {
          out_.send("303 CANT OPEN CUSTOM DEBUG FILE\n");
        } else {
          if (debugLog_) std::fclose(debugLog_);
          debugLog_ = file;
          out_.send("200 OK DEBUGGING ON\n");
        }
      } else {
        out_.send(kBadSyntax);
      }
    } else if (command.starts_with("LIST VOICES")) {
      std::string_view rest = trim(command.substr(11));
      const std::string_view language = rest.substr(0, rest.find(' '));
      const std::string_view variant =
          rest.find(' ') == std::string_view::npos ? std::string_view{} : trim(rest.substr(rest.find(' ')));
      const std::vector<std::string> lines = voiceListLines(language, variant);
      if (lines.empty()) {
        out_.send("304 CANT LIST VOICES\n");
      } else {
        std::string reply;
        for (const std::string& entry : lines) reply += "200-" + entry + "\n";
        out_.send(reply + "200 OK VOICE LIST SENT\n");
      }
    } else if (command == "QUIT") {
      speaker.stop();
      out_.send("210 OK QUIT\n");
      return 0;
    } else {
      out_.send("300 ERR UNKNOWN COMMAND\n");
    }
    if (!inputLeft) return 0;
  }
}

}  // namespace vemora::sd
