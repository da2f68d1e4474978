#include "app/sd/voice_choice.h"

#include <array>

#include "text/ascii.h"
#include "speech/voices.h"

namespace vemora::sd {
namespace {

enum class Tongue { Mandarin, TaiwanMandarin, Cantonese, English };

// The voices of each language for the server's eight voice types, in the
// order male1, male2, male3, female1, female2, female3, child_male,
// child_female. Where a language has no voice of a type, the nearest one
// stands in (a Taiwan male is the Mandarin male; an English child is the
// adult of the same sex). Mandarin's types are standard Mandarin voices
// only: the dialect voices, male or not, are chosen by name.
constexpr std::array<std::string_view, 8> kVoiceTypes{"male1",   "male2",   "male3",      "female1",
                                                      "female2", "female3", "child_male", "child_female"};
constexpr std::array<std::array<std::string_view, 8>, 4> kTypeVoices{{
    {"xiaofeng", "xiaofeng", "xiaofeng", "xiaoyan", "yanping", "xiaomeng", "babyxu", "nannan"},
    {"xiaofeng", "xiaofeng", "xiaofeng", "xiaolin", "xiaolin", "xiaolin", "babyxu", "xiaolin"},
    {"dalong", "dalong", "dalong", "xiaomei", "xiaomei", "xiaomei", "dalong", "xiaomei"},
    {"john", "john", "john", "catherine", "catherine", "catherine", "john", "catherine"},
}};

// The part of a language tag before its first "-" or "_", and the rest.
std::string_view primary(std::string_view tag) { return tag.substr(0, tag.find_first_of("-_")); }
std::string_view region(std::string_view tag) {
  const auto dash = tag.find_first_of("-_");
  return dash == std::string_view::npos ? std::string_view{} : tag.substr(dash + 1);
}

Tongue tongueOf(std::string_view language) {
  const std::string_view lang = primary(language);
  const std::string_view area = region(language);
  if (equalIgnoringAsciiCase(lang, "en")) return Tongue::English;
  if (equalIgnoringAsciiCase(lang, "yue") || equalIgnoringAsciiCase(area, "HK") ||
      equalIgnoringAsciiCase(area, "MO") || equalIgnoringAsciiCase(area, "yue")) {
    return Tongue::Cantonese;
  }
  if (equalIgnoringAsciiCase(area, "TW") || equalIgnoringAsciiCase(area, "Hant")) return Tongue::TaiwanMandarin;
  return Tongue::Mandarin;
}

}  // namespace

int chooseVoice(const VoiceRequest& request) {
  if (const int named = findVoice(request.synthesisVoice); named >= 0) return named;
  const auto& voices = kTypeVoices[static_cast<std::size_t>(tongueOf(request.language))];
  std::size_t type = 3;  // female1: the program's own first voice
  for (std::size_t t = 0; t < kVoiceTypes.size(); ++t) {
    if (equalIgnoringAsciiCase(kVoiceTypes[t], request.voiceType)) type = t;
  }
  return findVoice(voices[type]);
}

std::string_view voiceLanguage(int voiceIndex) {
  if (voiceIndex == findVoice("xiaolin")) return "zh-TW";
  if (voiceIndex == findVoice("xiaomei") || voiceIndex == findVoice("dalong")) return "yue";
  if (voiceIndex == findVoice("catherine") || voiceIndex == findVoice("john")) return "en-US";
  return "zh-CN";
}

std::vector<std::string> voiceListLines(std::string_view language, std::string_view variant) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < kVoices.size(); ++i) {
    const std::string_view listed = voiceLanguage(static_cast<int>(i));
    if (!language.empty() && !equalIgnoringAsciiCase(listed, language) &&
        !equalIgnoringAsciiCase(primary(listed), language)) {
      continue;
    }
    if (!variant.empty() && !equalIgnoringAsciiCase(variant, "none")) continue;
    lines.push_back(std::string(kVoices[i].name) + "\t" + std::string(listed) + "\tnone");
  }
  return lines;
}

}  // namespace vemora::sd
