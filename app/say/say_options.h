#pragma once
// The speaker's command line: what to do, the voice settings and where the
// text and the speech go. Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "speech/subtitles.h"
#include "text/text_encodings.h"

namespace vemora::say {

enum class Action { Speak, Split, Pinyin, ListVoices, Help };

struct SayOptions {
  Action action = Action::Speak;
  int voiceIndex = 0;
  int speed = 50;
  int pitch = 50;
  int volume = 50;
  std::string encoding{kDefaultTextEncoding};  // one of kTextEncodings, as spelled there
  std::string outputPath;                      // empty: play aloud
  std::vector<std::string> textFiles;        // every -f file, in order (several only with --output-dir)
  std::string outputDirectory;               // a batch: one output per -f file goes here
  std::string outputFormat = "wav";          // of a batch's outputs: wav, flac, ogg or mp3
  bool force = false;                        // a batch may replace existing outputs
  std::string subtitlesPath;                 // .srt or .lrc beside the speech; empty: none
  SubtitleFormat batchSubtitles = SubtitleFormat::none;  // a batch: subtitles beside each output
  std::string inputEncoding;         // of the file or standard input; empty: detected
  std::vector<std::string> words;    // text given as arguments
  std::string dictionaryPath;        // the user dictionary to read; empty: the library's default
  int jobs = 0;                      // synthesis processes side by side, 1 to 64; 0: the library's default
  bool verbose = false;              // the audio libraries' own messages on standard error
  bool textAfterDoubleDash = false;  // "--" was given: the words are the text, even none
};

// Reads the arguments after the program name. Throws SayError with
// kExitUsage naming the wrong option or value.
SayOptions ParseArguments(const std::vector<std::string_view>& arguments);

// The usage text printed by -h and hinted at after a wrong command line.
std::string UsageText(std::string_view programName);

}  // namespace vemora::say
