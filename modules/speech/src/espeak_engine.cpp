#include "espeak_engine.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "failure.h"
#include "resampler.h"
#include "vemora_speech.h"

namespace vemora::speech {
namespace {

// Where the synthesis callback hands samples over, and the flag that ends
// the synthesis; set only while mutex_ is held.
ResamplingPipeline* gSink = nullptr;
const std::atomic<bool>* gAbort = nullptr;
const std::function<void()>* gProgress = nullptr;

int collectSamples(short* samples, int count, espeak_EVENT* /*events*/) {
  if (gAbort && gAbort->load()) return 1;  // eSpeak stops synthesising
  if (gSink && samples && count > 0) gSink->add({samples, static_cast<std::size_t>(count)});
  if (gProgress && *gProgress) (*gProgress)();
  return 0;
}

std::string statusText(espeak_ng_STATUS status) {
  char message[512] = {};
  espeak_ng_GetStatusCodeMessage(status, message, sizeof message);
  return message;
}

void check(espeak_ng_STATUS status, std::string_view what) {
  if (status != ENS_OK) throw SpeechFailure(TTS_ERROR_ENGINE, std::string(what) + ": " + statusText(status));
}

[[noreturn]] void throwAborted() { throw SpeechFailure(TTS_ERROR_ABORTED, "synthesis aborted"); }

}  // namespace

EngineVoice engineVoiceFor(const SessionParams& params) noexcept {
  EngineVoice voice;
  voice.espeakVoice = params.voice->espeakVoice;
  const double natural = espeakRATE_NORMAL;
  voice.rate = static_cast<int>(std::lround(natural * std::exp2((params.speed - 50) / 50.0))) * params.speedIncrease;
  voice.pitch = std::clamp(params.voice->pitch + (params.pitch - 50), 0, 100);
  voice.range = params.voice->range;
  voice.volume = kRenderVolume;
  return voice;
}

double outputGain(const SessionParams& params, std::span<const std::int16_t> samples) noexcept {
  int peak = 0;
  for (const std::int16_t sample : samples) peak = std::max(peak, std::abs(static_cast<int>(sample)));
  const double voiceGain = kLoudestSample / params.voice->loudestPeak * kOrdinarySpeechBoost;
  const double gain = peak == 0 ? voiceGain : std::min(voiceGain, kLoudestSample / peak);
  return params.volume / 100.0 * gain;
}

void applyGain(std::vector<std::int16_t>& samples, double gain) noexcept {
  constexpr double low = std::numeric_limits<std::int16_t>::min();
  constexpr double high = std::numeric_limits<std::int16_t>::max();
  for (std::int16_t& sample : samples)
    sample = static_cast<std::int16_t>(std::clamp(std::nearbyint(sample * gain), low, high));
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
  espeakRate_ = espeak_ng_GetSampleRate();
  // What the first synthesis would otherwise pay for, done at the login,
  // so that a process is ready when a text comes (a screen reader's text
  // after an abort goes to a process that has rendered nothing yet): eSpeak
  // reads every voice file the first time a voice is named, and keeps the
  // list; the resampler designs its filter. Neither changes the audio.
  espeak_ListVoices(nullptr);
  resampler_.emplace(espeakRate_, sampleRate());
  loaded_ = true;
  running_ = true;
}

void EspeakEngine::stop() noexcept {
  const std::lock_guard lock(mutex_);
  running_ = false;
}

std::vector<std::int16_t> EspeakEngine::render(const EngineVoice& voice, const std::string& utf8Text,
                                               const std::atomic<bool>& abort) {
  const std::lock_guard lock(mutex_);
  if (!running_) throw SpeechFailure(TTS_ERROR_NOT_LOGGED_IN, "eSpeak NG is not running");
  if (abort) throwAborted();  // aborted while waiting for the engine

  // Loaded again every time: eSpeak takes volume and some of the voice's
  // character into account only when a voice is loaded.
  check(espeak_ng_SetVoiceByName(std::string(voice.espeakVoice).c_str()), "voice not available");
  // Parameters follow the voice so that loading it cannot override them.
  check(espeak_ng_SetParameter(espeakRATE, voice.rate, 0), "rate refused");
  check(espeak_ng_SetParameter(espeakPITCH, voice.pitch, 0), "pitch refused");
  check(espeak_ng_SetParameter(espeakRANGE, voice.range, 0), "range refused");
  check(espeak_ng_SetParameter(espeakVOLUME, voice.volume, 0), "volume refused");

  ResamplingPipeline& pipeline = *resampler_;
  pipeline.begin();
  struct EndOfStream {  // a stream that does not finish is cancelled
    ResamplingPipeline& pipeline;
    bool finished = false;
    ~EndOfStream() {
      if (!finished) pipeline.cancel();
    }
  } endOfStream{pipeline};
  gSink = &pipeline;
  gAbort = &abort;
  gProgress = &progress_;
  espeak_SetSynthCallback(collectSamples);
  const unsigned int flags = espeakCHARS_UTF8 | (voice.phonemeInput ? espeakPHONEMES : 0U);
  const espeak_ng_STATUS status =
      espeak_ng_Synthesize(utf8Text.c_str(), utf8Text.size() + 1, 0, POS_CHARACTER, 0, flags, nullptr, nullptr);
  gSink = nullptr;
  gAbort = nullptr;
  gProgress = nullptr;
  if (abort) throwAborted();
  check(status, "synthesis failed");
  endOfStream.finished = true;
  return pipeline.finish(progress_);
}

void EspeakEngine::setProgressListener(std::function<void()> listener) {
  const std::lock_guard lock(mutex_);
  progress_ = std::move(listener);
}

}  // namespace vemora::speech
