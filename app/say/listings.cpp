#include "app/say/listings.h"

#include "app/say/json_lines.h"
#include "speech/sentence_splitter.h"
#include "speech/voices.h"

namespace vemora::say {
namespace {

int printable(std::string_view text) { return static_cast<int>(text.size()); }

}  // namespace

void PrintSentences(std::string_view text, std::FILE* out) {
  for (const std::string& sentence : SplitSentences(text)) {
    const std::string line = JsonString(sentence);
    std::fprintf(out, "%s\n", line.c_str());
  }
}

void PrintVoices(std::FILE* out) {
  int index = 0;
  for (const Voice& voice : kVoices) {
    std::fprintf(out, "%d\t%.*s\t%.*s\t%.*s\n", index++, printable(voice.name), voice.name.data(),
                 printable(voice.displayText), voice.displayText.data(), printable(voice.description),
                 voice.description.data());
  }
}

}  // namespace vemora::say
