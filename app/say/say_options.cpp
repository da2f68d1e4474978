#include "app/say/say_options.h"

#include <charconv>
#include <filesystem>
#include <functional>

#include "app/say/say_error.h"
#include "text/ascii.h"
#include "speech/sound_file_output.h"
#include "speech/subtitles.h"
#include "speech/sentence_encoding.h"
#include "speech/text_file_decoder.h"
#include "speech/voices.h"

namespace vemora::say {
namespace {

// As many synthesis processes as the speech library takes.
constexpr int kMostJobs = 64;

[[noreturn]] void usageError(const std::string& message) { throw SayError(message, kExitUsage); }

// A whole decimal number in [low, high], or a usage error naming the option.
int boundedNumber(std::string_view option, std::string_view value, int low, int high) {
  int number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  if (value.empty() || error != std::errc() || stop != end || number < low || number > high) {
    usageError("invalid value \"" + std::string(value) + "\" for " + std::string(option) +
               ": give a whole number from " + std::to_string(low) + " to " + std::to_string(high));
  }
  return number;
}

int voiceIndex(std::string_view option, std::string_view value) {
  if (const int index = findVoiceByAnyName(value); index >= 0) return index;
  int number = 0;
  const char* end = value.data() + value.size();
  const auto [stop, error] = std::from_chars(value.data(), end, number);
  const int last = static_cast<int>(kVoices.size()) - 1;
  if (value.empty() || error != std::errc() || stop != end || number < 0 || number > last) {
    usageError("unknown voice \"" + std::string(value) + "\" for " + std::string(option) + ": give 0 to " +
               std::to_string(last) + ", a name (xiaoyan, 小燕) or a list entry from --list-voices");
  }
  return number;
}

std::string encodingName(std::string_view option, std::string_view value) {
  std::string known;
  for (std::string_view name : kTextEncodings) {
    if (equalIgnoringAsciiCase(name, value)) return std::string(name);
    known += known.empty() ? "" : ", ";
    known += name;
  }
  usageError("unknown encoding \"" + std::string(value) + "\" for " + std::string(option) + ": give one of " + known);
}

struct OptionSpec {
  char shortName;  // 0: long form only
  std::string_view longName;
  bool takesValue;
  std::function<void(SayOptions&, std::string_view option, std::string_view value)> apply;
};

const std::vector<OptionSpec>& optionSpecs() {
  static const std::vector<OptionSpec> specs = {
      {'v', "voice", true, [](SayOptions& o, auto opt, auto v) { o.voiceIndex = voiceIndex(opt, v); }},
      {'s', "speed", true, [](SayOptions& o, auto opt, auto v) { o.speed = boundedNumber(opt, v, 0, 100); }},
      {'p', "pitch", true, [](SayOptions& o, auto opt, auto v) { o.pitch = boundedNumber(opt, v, 0, 100); }},
      {'a', "volume", true, [](SayOptions& o, auto opt, auto v) { o.volume = boundedNumber(opt, v, 1, 100); }},
      {'e', "encoding", true, [](SayOptions& o, auto opt, auto v) { o.encoding = encodingName(opt, v); }},
      {'o', "output", true,
       [](SayOptions& o, auto opt, auto v) {
         if (v.empty()) usageError(std::string(opt) + " needs a file name");
         o.outputPath = std::string(v);
       }},
      {'f', "file", true,
       [](SayOptions& o, auto opt, auto v) {
         if (v.empty()) usageError(std::string(opt) + " needs a file name");
         o.textFiles.emplace_back(v);
       }},
      {0, "output-dir", true,
       [](SayOptions& o, auto opt, auto v) {
         if (v.empty()) usageError(std::string(opt) + " needs a folder name");
         o.outputDirectory = std::string(v);
       }},
      {0, "format", true,
       [](SayOptions& o, auto opt, auto v) {
         for (const SoundFormatName& known : kSoundFormats) {
           if (equalIgnoringAsciiCase(known.extension.substr(1), v)) {
             o.outputFormat = std::string(known.extension.substr(1));
             return;
           }
         }
         usageError("unknown format \"" + std::string(v) + "\" for " + std::string(opt) +
                    ": give wav, flac, ogg or mp3");
       }},
      {0, "force", false, [](SayOptions& o, auto, auto) { o.force = true; }},
      {0, "subtitles", true,
       [](SayOptions& o, auto opt, auto v) {
         if (!SubtitleFormatOf(std::filesystem::path(std::string(v)))) {
           usageError("unknown subtitle file type of \"" + std::string(v) + "\" for " + std::string(opt) +
                      ": use .srt or .lrc");
         }
         o.subtitlesPath = std::string(v);
       }},
      {0, "subtitle-format", true,
       [](SayOptions& o, auto opt, auto v) {
         if (equalIgnoringAsciiCase(v, "srt")) {
           o.batchSubtitles = SubtitleFormat::srt;
         } else if (equalIgnoringAsciiCase(v, "lrc")) {
           o.batchSubtitles = SubtitleFormat::lrc;
         } else {
           usageError("unknown subtitle format \"" + std::string(v) + "\" for " + std::string(opt) + ": give srt or lrc");
         }
       }},
      {0, "input-encoding", true,
       [](SayOptions& o, auto opt, auto v) {
         if (!IsKnownTextEncoding(v))
           usageError("unknown input encoding \"" + std::string(v) + "\" for " + std::string(opt));
         o.inputEncoding = std::string(v);
       }},
      {'j', "jobs", true, [](SayOptions& o, auto opt, auto v) { o.jobs = boundedNumber(opt, v, 1, kMostJobs); }},
      {0, "verbose", false, [](SayOptions& o, auto, auto) { o.verbose = true; }},
      {0, "split", false, [](SayOptions& o, auto, auto) { o.action = Action::Split; }},
      {0, "pinyin", false, [](SayOptions& o, auto, auto) { o.action = Action::Pinyin; }},
      {0, "dictionary", true,
       [](SayOptions& o, auto opt, auto v) {
         if (v.empty()) usageError(std::string(opt) + " needs a file name");
         if (v.find(',') != std::string_view::npos) usageError(std::string(opt) + " takes a file name without \",\"");
         o.dictionaryPath = std::string(v);
       }},
      {0, "list-voices", false, [](SayOptions& o, auto, auto) { o.action = Action::ListVoices; }},
      {'h', "help", false, [](SayOptions& o, auto, auto) { o.action = Action::Help; }},
  };
  return specs;
}

const OptionSpec* findShort(char name) {
  for (const OptionSpec& spec : optionSpecs())
    if (spec.shortName != 0 && spec.shortName == name) return &spec;
  return nullptr;
}

const OptionSpec* findLong(std::string_view name) {
  for (const OptionSpec& spec : optionSpecs())
    if (spec.longName == name) return &spec;
  return nullptr;
}

}  // namespace

SayOptions ParseArguments(const std::vector<std::string_view>& arguments) {
  SayOptions options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--") {
      options.textAfterDoubleDash = true;
      options.words.insert(options.words.end(), arguments.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                           arguments.end());
      break;
    }
    if (argument.size() < 2 || argument[0] != '-') {
      options.words.emplace_back(argument);
      continue;
    }

    const OptionSpec* spec = nullptr;
    std::string option;                        // as written, for messages
    std::optional<std::string_view> attached;  // a value in the same argument
    if (argument.starts_with("--")) {
      const std::string_view body = argument.substr(2);
      const std::size_t equals = body.find('=');
      option = "--" + std::string(body.substr(0, equals));
      spec = findLong(body.substr(0, equals));
      if (equals != std::string_view::npos) attached = body.substr(equals + 1);
    } else {
      option = std::string(argument.substr(0, 2));
      spec = findShort(argument[1]);
      if (argument.size() > 2) attached = argument.substr(2);
    }
    if (!spec) usageError("unknown option " + option);

    if (!spec->takesValue) {
      if (attached) usageError(option + " takes no value");
      spec->apply(options, option, {});
      continue;
    }
    if (attached) {
      spec->apply(options, option, *attached);
    } else if (i + 1 < arguments.size()) {
      spec->apply(options, option, arguments[++i]);
    } else {
      usageError(option + " needs a value");
    }
  }

  if (!options.textFiles.empty() && !options.words.empty()) {
    usageError("give the text either as arguments or with -f, not both");
  }
  if (options.outputDirectory.empty()) {
    if (options.textFiles.size() > 1) usageError("several -f files need --output-dir, one output each");
    if (options.force) usageError("--force needs --output-dir");
    if (options.outputFormat != "wav") usageError("--format needs --output-dir (with -o the extension decides)");
    if (options.batchSubtitles != SubtitleFormat::none) {
      usageError("--subtitle-format needs --output-dir (with -o, --subtitles names the file)");
    }
  } else {
    if (options.action != Action::Speak) usageError("--output-dir is for speaking into files");
    if (options.textFiles.empty()) usageError("--output-dir needs the text files, each with -f");
    if (!options.outputPath.empty()) usageError("give either -o or --output-dir, not both");
    if (!options.subtitlesPath.empty()) {
      usageError("--subtitles names one file: with --output-dir, --subtitle-format srt or lrc writes one beside each output");
    }
  }
  return options;
}

std::string UsageText(std::string_view programName) {
  const std::string name(programName);
  return "Usage: " + name + " [OPTION]... [TEXT]...\n" + "  or:  " + name +
         " [OPTION]... --output-dir DIR -f FILE [-f FILE]...\n" +
         "Speaks a Chinese text sentence by sentence (a sentence ends at \"。\"), aloud or into a file.\n"
         "The text is TEXT, the file of -f, or standard input.\n"
         "\n"
         "  -v, --voice VOICE      voice index 0 to 16, its name, its Chinese name or its list\n"
         "                         entry (xiaoyan, 小燕, 普通话_小燕_青年女声; default 0)\n"
         "  -s, --speed N          speed 0 to 100 (default 50)\n"
         "  -p, --pitch N          pitch 0 to 100 (default 50)\n"
         "  -a, --volume N         volume 1 to 100 (default 50)\n"
         "  -e, --encoding NAME    GB2312, GBK, BIG5, UNICODE, GB18030 or UTF8 (default GB2312)\n"
         "  -o, --output FILE      write the speech to FILE instead of playing it: .wav (also\n"
         "                         without an extension), .flac, .ogg or .mp3\n"
         "  -f, --file FILE        read the text from FILE\n"
         "      --subtitles FILE   also write subtitles, one cue a sentence, timed by the\n"
         "                         speech: FILE.srt (SubRip) or FILE.lrc (lyrics)\n"
         "      --output-dir DIR   speak each -f FILE into a file of its own in DIR, named\n"
         "                         after it (ch1.txt gives ch1.wav; a second ch1.txt gives\n"
         "                         ch1(2).wav); a file that fails is named, the rest go on\n"
         "      --format FORMAT    the outputs' format with --output-dir: wav (default),\n"
         "                         flac, ogg or mp3\n"
         "      --force            let --output-dir replace files already there\n"
         "      --subtitle-format FORMAT\n"
         "                         with --output-dir, also write subtitles (srt or lrc)\n"
         "                         beside each output, named after it\n"
         "  -j, --jobs N           render sentences on N synthesis processes side by side, 1 to\n"
         "                         64 (default: the cores this process may use, at most 8); the\n"
         "                         same text, settings and N give the same sound on every run\n"
         "      --input-encoding NAME\n"
         "                         the encoding of FILE or standard input (any iconv name); by\n"
         "                         default a byte-order mark, else UTF-8 if valid, else GB18030\n"
         "      --verbose          show the audio libraries' own messages (why no sound plays)\n"
         "      --split            print the sentences, one JSON string a line, and exit\n"
         "      --pinyin           print, for each sentence, the syllables the voice is given\n"
         "                         (pinyin with tone digits; for a dialect voice each syllable\n"
         "                         as it says it, with its pitch contour, as li51; English runs\n"
         "                         as en:RUN), and exit\n"
         "      --dictionary FILE  read the user dictionary (word<TAB>reading lines) from FILE\n"
         "                         instead of $XDG_CONFIG_HOME/vemora/dictionary.txt\n"
         "      --list-voices      print index, name, list entry and description of each voice\n"
         "  -h, --help             print this help\n"
         "  --                     everything after it is the text, as it is (also when empty)\n"
         "\n"
         "Exit status: 0 done, 1 the work failed, 2 wrong command line, 128+N stopped by signal N.\n";
}

}  // namespace vemora::say
