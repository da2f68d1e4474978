#include "espeak_engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>

#include "failure.h"
#include "vemora_speech.h"

namespace vemora::speech {
namespace {

// Where the synthesis callback puts samples, and the flag that ends the
// synthesis; set only while mutex_ is held.
std::vector<std::int16_t>* g_sink = nullptr;
const std::atomic<bool>* g_abort = nullptr;

int collect_samples(short* samples, int count, espeak_EVENT* /*events*/) {
  if (g_abort && g_abort->load()) return 1;  // eSpeak stops synthesising
  if (g_sink && samples && count > 0) g_sink->insert(g_sink->end(), samples, samples + count);
  return 0;
}

std::string status_text(espeak_ng_STATUS status) {
  char message[512] = {};
  espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
  return message;
}

void check(espeak_ng_STATUS status, std::string_view what) {
  if (status != ENS_OK) throw SpeechFailure(TTS_ERROR_ENGINE, std::string(what) + ": " + status_text(status));
}

[[noreturn]] void throw_aborted() { throw SpeechFailure(TTS_ERROR_ABORTED, "synthesis aborted"); }

}  // namespace

EngineVoice engine_voice_for(const SessionParams& params) noexcept {
  EngineVoice voice;
  voice.espeak_voice = params.voice->espeak_voice;
  const double natural = espeakRATE_NORMAL;
  voice.rate = static_cast<int>(std::lround(natural * std::exp2((params.speed - 50) / 50.0))) * params.speed_increase;
  voice.pitch = std::clamp(params.voice->pitch + (params.pitch - 50), 0, 100);
  voice.range = params.voice->range;
  voice.volume = params.volume * 2;
  return voice;
}

EspeakEngine& EspeakEngine::instance() {
  static EspeakEngine engine;
  return engine;
}

void EspeakEngine::start() {
  const std::lock_guard lock(mutex_);
  if (running_) return;
  if (loaded_) {
    running_ = true;
    return;
  }
  espeak_ng_InitializePath(nullptr);
  espeak_ng_ERROR_CONTEXT context = nullptr;
  const espeak_ng_STATUS status = espeak_ng_Initialize(&context);
  espeak_ng_ClearErrorContext(&context);
  check(status, "eSpeak NG did not start");
  const espeak_ng_STATUS output = espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
  if (output != ENS_OK) {
    espeak_ng_Terminate();
    check(output, "eSpeak NG output did not start");
  }
  sample_rate_ = espeak_ng_GetSampleRate();
  loaded_ = true;
  running_ = true;
}

void EspeakEngine::stop() noexcept {
  const std::lock_guard lock(mutex_);
  running_ = false;
}

std::vector<std::int16_t> EspeakEngine::render(const EngineVoice& voice, const std::string& utf8_text,
                                               const std::atomic<bool>& abort) {
  const std::lock_guard lock(mutex_);
  if (!running_) throw SpeechFailure(TTS_ERROR_NOT_LOGGED_IN, "eSpeak NG is not running");
  if (abort) throw_aborted();  // aborted while waiting for the engine

  check(espeak_ng_SetVoiceByName(std::string(voice.espeak_voice).c_str()), "voice not available");
  // Parameters follow the voice so that loading it cannot override them.
  check(espeak_ng_SetParameter(espeakRATE, voice.rate, 0), "rate refused");
  check(espeak_ng_SetParameter(espeakPITCH, voice.pitch, 0), "pitch refused");
  check(espeak_ng_SetParameter(espeakRANGE, voice.range, 0), "range refused");
  check(espeak_ng_SetParameter(espeakVOLUME, voice.volume, 0), "volume refused");

  std::vector<std::int16_t> samples;
  g_sink = &samples;
  g_abort = &abort;
  espeak_SetSynthCallback(collect_samples);
  const espeak_ng_STATUS status = espeak_ng_Synthesize(utf8_text.c_str(), utf8_text.size() + 1, 0, POS_CHARACTER, 0,
                                                       espeakCHARS_UTF8, nullptr, nullptr);
  g_sink = nullptr;
  g_abort = nullptr;
  if (abort) throw_aborted();
  check(status, "synthesis failed");
  return samples;
}

}  // namespace vemora::speech
