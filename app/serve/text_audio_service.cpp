#include "app/serve/text_audio_service.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <vector>

#include "text/ascii.h"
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

std::size_t characterCount(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string megabytes(std::size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1e6);
  return text;
}

}  // namespace

std::size_t MostAudioBytes(std::size_t characters, int spd) {
  // The library's speech rate is normal * 2^((speed - 50) / 50).
  constexpr double kMostSecondsPerCharacterAtNormalSpeed = 0.75;
  const double seconds = kMostSecondsPerCharacterAtNormalSpeed * std::exp2((50 - librarySpeed(spd)) / 50.0);
  return static_cast<std::size_t>(std::ceil(static_cast<double>(characters) * seconds)) * kAudioBytesPerSecond;
}

TextAudioAnswer TextAudioService::Answer(const TextAudioRequest& request) {
  Cancellation never;
  return Answer(request, never);
}

TextAudioAnswer TextAudioService::Answer(const TextAudioRequest& request, Cancellation& cancellation) {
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

  const std::size_t mostAudio = MostAudioBytes(characterCount(text), spd);
  if (mostAudio > maxAudioBytes_) {
    return refusal(413, "the audio of this text at spd " + std::to_string(spd) + " may reach " +
                            megabytes(mostAudio) + ", more than the " + megabytes(maxAudioBytes_) +
                            " an answer may carry; send a shorter text or a higher spd");
  }

  const SynthesisJob job{
      .sentences = SplitSentences(text),
      .options = {.voiceIndex = voice, .speed = std::to_string(librarySpeed(spd)), .textEncoding = "UTF8"},
      .maxAudioBytes = maxAudioBytes_,
      .expectedAudioBytes = mostAudio};
  SynthesisOutcome outcome = synthesis_.Synthesise(job, cancellation);
  TextAudioAnswer answer;
  switch (outcome.result) {
    case SynthesisOutcome::Result::ok:
      break;
    case SynthesisOutcome::Result::cancelled:
      answer = refusal(503, "the request was cancelled");
      break;
    case SynthesisOutcome::Result::tooLong:
      answer = refusal(413, "the audio of this text is longer than the " + megabytes(maxAudioBytes_) +
                                " an answer may carry");
      break;
    case SynthesisOutcome::Result::failed:
      answer = refusal(500, "speech failed: " + outcome.reason);
      break;
  }
  answer.waitedForSynthesis = outcome.waited;
  answer.synthesis = outcome.synthesis;
  if (!outcome.ok()) return answer;
  const std::size_t audioBytes = outcome.body.size() - kWavHeaderSize;
  if (audioBytes == 0) return refusal(400, "text has nothing to say");
  // The header goes into the room left before the audio: the audio is never copied.
  const std::vector<std::byte> header = WavHeader(audioBytes);
  std::copy(header.begin(), header.end(), reinterpret_cast<std::byte*>(outcome.body.data()));
  answer.status = 200;
  answer.contentType = "audio/wav";
  answer.body = std::move(outcome.body);
  return answer;
}

}  // namespace vemora::serve
