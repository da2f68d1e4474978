// Shell completion for vemora-say: the options both scripts offer are the
// ones --help lists, and bash completes voice names from the program itself.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "speech/voices.h"
#include "support/child_process.h"
#include "support/file_bytes.h"

namespace vemora::testing {
namespace {

const std::string kBash = VEMORA_SOURCE_DIR "/app/data/completion/vemora-say.bash";
const std::string kZsh = VEMORA_SOURCE_DIR "/app/data/completion/_vemora-say";

std::set<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::set<std::string> found;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1]);
  }
  return found;
}

// The options of the option lines of --help ("  -v, --voice VOICE ...").
std::set<std::string> helpOptions() {
  const ChildResult help = ChildProcess(VEMORA_SAY, {"--help"}).finish(std::chrono::seconds(60));
  EXPECT_EQ(help.exitStatus, 0);
  std::set<std::string> options;
  const std::regex optionLine(R"(^ {2,6}(-.*?)(?:  |$))");
  const std::regex option(R"((--?[a-z][a-z-]*|--)(?=[ ,=]|$))");
  std::size_t start = 0;
  while (start < help.out.size()) {
    const std::size_t end = help.out.find('\n', start);
    const std::string line = help.out.substr(start, end - start);
    std::smatch head;
    if (std::regex_search(line, head, optionLine)) {
      const std::string names = head[1];
      for (const std::string& o : matches(names, option)) options.insert(o);
    }
    start = end == std::string::npos ? help.out.size() : end + 1;
  }
  return options;
}

// Completes `words` (the last being completed) with the bash script.
std::vector<std::string> bashComplete(const std::vector<std::string>& words) {
  std::string array = "'" VEMORA_SAY "'";
  for (const std::string& word : words) array += " '" + word + "'";
  const std::string script = "source '" + kBash + "'; COMP_WORDS=(" + array + "); COMP_CWORD=" +
                             std::to_string(words.size()) + "; _vemora_say; printf '%s\\n' \"${COMPREPLY[@]}\"";
  const ChildResult result = ChildProcess("bash", {"-c", script}).finish(std::chrono::seconds(60));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < result.out.size()) {
    const std::size_t end = result.out.find('\n', start);
    if (end > start) lines.push_back(result.out.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(SayCompletion, BothScriptsOfferExactlyTheOptionsOfHelp) {
  const std::set<std::string> help = helpOptions();
  ASSERT_TRUE(help.contains("--voice") && help.contains("-v") && help.contains("--list-voices")) << help.size();

  const std::string bash = readFile(kBash);
  const std::size_t list = bash.rfind("compgen -W \"-v");
  ASSERT_NE(list, std::string::npos);
  const std::string bashWords = bash.substr(list + 12, bash.find('"', list + 12) - list - 12);
  EXPECT_EQ(matches(bashWords, std::regex(R"((--?[a-z-]*))")), help);

  // zsh names every option but "--", which _arguments knows itself.
  std::set<std::string> zsh = matches(readFile(kZsh), std::regex(R"(['{,](--?[a-z][a-z-]*)(?=[+=\[,}']))"));
  std::set<std::string> expected = help;
  expected.erase("--");
  EXPECT_EQ(zsh, expected);
}

TEST(SayCompletion, BashCompletesVoicesEncodingsAndOptions) {
  std::vector<std::string> xiao;
  for (const Voice& voice : kVoices) {
    if (voice.name.starts_with("xiao")) xiao.emplace_back(voice.name);
  }
  std::vector<std::string> voices = bashComplete({"-v", "xiao"});
  std::sort(voices.begin(), voices.end());
  std::sort(xiao.begin(), xiao.end());
  EXPECT_EQ(voices, xiao);
  EXPECT_EQ(bashComplete({"--voice", "jo"}), std::vector<std::string>{"john"});
  EXPECT_EQ(bashComplete({"-e", "GB1"}), std::vector<std::string>{"GB18030"});
  std::vector<std::string> options = bashComplete({"--vo"});
  std::sort(options.begin(), options.end());
  EXPECT_EQ(options, (std::vector<std::string>{"--voice", "--volume"}));
  EXPECT_TRUE(bashComplete({"-s", "5"}).empty());  // a number: nothing to offer
}

TEST(SayCompletion, ZshScriptParses) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/zsh") || std::filesystem::exists("/bin/zsh"))
      << "zsh is missing: scripts/setup installs it";
  const ChildResult result = ChildProcess("zsh", {"-n", kZsh}).finish(std::chrono::seconds(60));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
}

}  // namespace
}  // namespace vemora::testing
