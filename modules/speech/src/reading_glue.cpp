#include "reading_glue.h"

#include <bit>
#include <optional>
#include <string>
#include <string_view>

#include "parameter_text.h"
#include "reading/dictionary_store.h"
#include "reading/speech_plan.h"
#include "vemora_speech.h"

namespace vemora::speech {
namespace {

// The dialect each dialect voice speaks: 东北话 as in Shenyang, 四川话 as
// in Chengdu, 河南话 as in Zhengzhou, 湖南话 as in Changsha.
std::optional<reading::Dialect> dialectOf(std::string_view voiceName) {
  if (voiceName == "xiaoqian") return reading::Dialect::Shenyang;
  if (voiceName == "xiaorong") return reading::Dialect::Chengdu;
  if (voiceName == "xiaokun") return reading::Dialect::Zhengzhou;
  if (voiceName == "xiaoqiang") return reading::Dialect::Changsha;
  return std::nullopt;
}

reading::ReadingRequest requestFor(const SessionParams& params, const reading::UserDictionary* user) {
  return {.espeakVoice = params.voice->espeakVoice,
          .language = params.voice->language,
          .numbers = params.numbers,
          .user = user,
          // The Taiwan Mandarin voice reads Taiwan's standard readings.
          .standard = params.voice->name == "xiaolin" ? reading::Standard::Taiwan : reading::Standard::Mainland,
          .dialect = dialectOf(params.voice->name)};
}

}  // namespace

void loadUserDictionary(std::string_view loginParams) {
  reading::DictionaryStore::instance().load(parameterValue(loginParams, "dictionary").value_or(""));
}

std::vector<std::int16_t> renderWithReading(EspeakEngine& engine, const SessionParams& params, const std::string& utf8,
                                            const std::atomic<bool>& abort) {
  const EngineVoice voice = engineVoiceFor(params);
  const auto dictionary = reading::DictionaryStore::instance().current();
  const std::vector<reading::SpeechPart> parts = reading::planSpeech(utf8, requestFor(params, dictionary.get()));
  // Nothing the front end would speak (signs, punctuation): eSpeak gets the
  // text as it stands, as it always did.
  if (parts.empty()) return engine.render(voice, utf8, abort);
  return reading::renderParts(parts, engine.sampleRate(), [&](const reading::SpeechPart& part) {
    EngineVoice partVoice = voice;
    partVoice.espeakVoice = part.espeakVoice;
    partVoice.phonemeInput = part.phonemes;
    return engine.render(partVoice, part.text, abort);
  });
}

std::vector<std::int16_t> renderSession(EspeakEngine& engine, const SessionParams& params, const std::string& utf8,
                                        const std::atomic<bool>& abort) {
  std::vector<std::int16_t> samples = renderWithReading(engine, params, utf8, abort);
  applyGain(samples, outputGain(params, samples));
  if constexpr (std::endian::native != std::endian::little) {
    for (std::int16_t& sample : samples) {
      const auto value = static_cast<std::uint16_t>(sample);
      sample = static_cast<std::int16_t>(static_cast<std::uint16_t>((value << 8) | (value >> 8)));
    }
  }
  return samples;
}

}  // namespace vemora::speech

using namespace vemora::speech;

extern "C" {

TTS_API const char* TtsReadingPreview(const char* params, const char* text) {
  thread_local std::string line;
  try {
    const SessionParams session = parseSessionParams(params ? params : "");
    const auto dictionary = reading::DictionaryStore::instance().current();
    line = reading::readingPreview(text ? text : "", requestFor(session, dictionary.get()));
    return line.c_str();
  } catch (...) {
    return nullptr;
  }
}

TTS_API const char* TtsDictionaryReport(void) {
  thread_local std::string report;
  try {
    report = reading::DictionaryStore::instance().report();
    return report.c_str();
  } catch (...) {
    return nullptr;
  }
}

}  // extern "C"
