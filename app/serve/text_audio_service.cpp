#include "app/serve/text_audio_service.h"

#include <algorithm>
#include <charconv>
#include <string_view>
#include <vector>

#include "speech/ascii.h"
#include "speech/sentence_splitter.h"
#include "speech/session_parameters.h"
#include "speech/text_file_decoder.h"
#include "speech/voices.h"
#include "speech/wav.h"

namespace vemora::serve {
namespace {

constexpr int kVoiceCount = static_cast<int>(kVoices.size());
constexpr int kEnglishVoice = findVoice("john");  // the American English voice
static_assert(kEnglishVoice >= 0);

TextAudioAnswer refusal(int status, std::string reason) {
  return {status, "text/plain; charset=utf-8", std::move(reason) + "\n"};
}

std::optional<int> wholeNumber(std::string_view text, int low, int high) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    return std::nullopt;
  }
  return value;
}

// Speed 0 to 15 (5 normal) onto the library's 0 to 100 (50 normal).
int librarySpeed(int spd) { return spd <= 5 ? spd * 10 : 50 + (spd - 5) * 5; }

}  // namespace

TextAudioAnswer TextAudioService::Answer(const TextAudioRequest& request) {
  const std::string_view lan = request.lan ? std::string_view(*request.lan) : "zh";
  if (!equalIgnoringAsciiCase(lan, "zh") && !equalIgnoringAsciiCase(lan, "en"))
    return refusal(400, "lan must be zh or en");
  const std::string_view ie = request.ie ? std::string_view(*request.ie) : "utf-8";
  const auto ieIs = [&](std::string_view name) { return equalIgnoringAsciiCase(ie, name); };
  // GB2312 is read as GBK, its superset; GB18030 as itself, a superset of GBK.
  std::string_view legacy;
  if (ieIs("gbk") || ieIs("gb2312")) legacy = "GBK";
  if (ieIs("gb18030")) legacy = "GB18030";
  if (legacy.empty() && !ieIs("utf-8") && !ieIs("utf8")) return refusal(400, "ie must be UTF-8, GBK or GB18030");
  if (!request.text) return refusal(400, "text is missing");

  std::string text = *request.text;
  if (!legacy.empty()) {
    DecodedText decoded = DecodeText(text, legacy);
    if (!decoded.ok()) return refusal(400, "text is not " + std::string(legacy));
    text = std::move(decoded.utf8);
  } else if (FirstInvalidUtf8Byte(text)) {
    return refusal(400, "text is not UTF-8");
  }
  if (text.size() > kMaxTextBytes) {
    return refusal(413, "text is longer than " + std::to_string(kMaxTextBytes) + " bytes");
  }

  int spd = 5;
  if (request.spd) {
    const std::optional<int> value = wholeNumber(*request.spd, 0, 15);
    if (!value) return refusal(400, "spd must be a whole number from 0 to 15");
    spd = *value;
  }
  int voice = equalIgnoringAsciiCase(lan, "en") ? kEnglishVoice : 0;
  if (request.per) {
    const std::optional<int> value = wholeNumber(*request.per, 0, kVoiceCount - 1);
    if (!value) return refusal(400, "per must be a voice index from 0 to " + std::to_string(kVoiceCount - 1));
    voice = *value;
  }

  const SynthesisJob job{
      .sentences = SplitSentences(text),
      .options = {.voiceIndex = voice, .speed = std::to_string(librarySpeed(spd)), .textEncoding = "UTF8"}};
  const SynthesisOutcome outcome = synthesis_.Synthesise(job);
  if (!outcome.ok) {
    TextAudioAnswer failure = refusal(500, "speech failed: " + outcome.reason);
    failure.waitedForSynthesis = outcome.waited;
    failure.synthesis = outcome.synthesis;
    return failure;
  }
  if (outcome.audio.empty()) return refusal(400, "text has nothing to say");
  const std::vector<std::byte> wav = ToWav(outcome.audio);
  return {200, "audio/wav", std::string(reinterpret_cast<const char*>(wav.data()), wav.size()), outcome.waited,
          outcome.synthesis};
}

}  // namespace vemora::serve
