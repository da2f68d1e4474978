// The one eSpeak NG engine of the process. eSpeak NG keeps its state in
// globals and is not thread-safe, so every use of it goes through this class,
// which holds one mutex for the whole of each call.
#ifndef VEMORA_SPEECH_ESPEAK_ENGINE_H
#define VEMORA_SPEECH_ESPEAK_ENGINE_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "resampler.h"
#include "session_params.h"
#include "vemora_speech.h"

namespace vemora::speech {

// What eSpeak is told before a synthesis, in its own units.
struct EngineVoice {
  std::string_view espeakVoice;  // e.g. "cmn-latn-pinyin+f2"
  int rate = 175;                // words per minute
  int pitch = 50;                // base pitch 0-100
  int range = 50;                // intonation range 0-100
  int volume = 100;              // 0-200, 100 is natural loudness
  // Text within [[ ]] is eSpeak phonemes. Only for text the reading front
  // end wrote (the dialect voices), never for a user's text.
  bool phonemeInput = false;
};

// eSpeak's volume for every synthesis. At its natural loudness (100) eSpeak
// clips loud syllables itself; at 30 the loudest voice stays about 4 dB
// below full scale, and the session's volume is a gain applied afterwards
// (outputGain).
inline constexpr int kRenderVolume = 30;
// Where the loudest speech of every voice peaks at volume 100: -2 dBFS
// (32767 * 10^(-2/20)), which leaves room for speech louder than the
// measured and keeps every voice at or below -1 dBFS.
inline constexpr double kLoudestSample = 26029.0;

// Speed 50 is eSpeak's natural rate; every 50 steps double or halve it, and
// speed_increase multiplies it. Pitch moves the voice's own base pitch.
// The volume is always kRenderVolume.
EngineVoice engineVoiceFor(const SessionParams& params) noexcept;

// Ordinary sentences peak 3 to 11 dB below the voice's loudest speech (the
// syllables and pitches that reach loudestPeak are rare): at the voice's
// gain alone, volume 100 was heard at -6 dBFS and below. A sentence gets up
// to this much more, as far as its own peak stays at kLoudestSample, so
// nearly every sentence peaks there at volume 100.
inline constexpr double kOrdinarySpeechBoost = 3.162;  // +10 dB

// The factor for `samples`, one sentence as eSpeak rendered it: volume 100
// takes the sentence to the voice's gain times kOrdinarySpeechBoost, or to
// where its own peak is kLoudestSample when that is less; lower volumes
// scale the same sentence down in proportion (0 is silence).
double outputGain(const SessionParams& params, std::span<const std::int16_t> samples) noexcept;
// Multiplies every sample by the gain, rounded to the nearest. A product
// beyond the 16-bit range (never with outputGain) is held at its limit.
void applyGain(std::vector<std::int16_t>& samples, double gain) noexcept;

class EspeakEngine {
 public:
  static EspeakEngine& instance();

  // Starts eSpeak in synchronous mode; does nothing when it runs already.
  // Throws SpeechFailure (TTS_ERROR_ENGINE) when eSpeak cannot start. Any
  // thread.
  void start();
  // Refuses further synthesis until the next start(). eSpeak NG 1.51 hangs
  // in espeak_ng_Terminate once it has been initialised a second time, so
  // it is loaded once and stays loaded until the process ends. Any thread.
  void stop() noexcept;
  bool running() const noexcept { return running_.load(); }
  // Sample rate of what render() returns: the library's own output rate.
  static constexpr int sampleRate() noexcept { return TTS_SAMPLE_RATE; }

  // Synthesises UTF-8 text with the voice; returns mono 16-bit samples at
  // sampleRate(), resampled on a second thread while eSpeak renders (eSpeak
  // makes 22050 samples per second). Once abort is set (by any thread) eSpeak stops at its
  // next buffer of audio. Throws SpeechFailure: TTS_ERROR_NOT_LOGGED_IN when
  // stopped, TTS_ERROR_ABORTED when aborted, TTS_ERROR_ENGINE when eSpeak
  // fails. Any thread; calls are serialised.
  std::vector<std::int16_t> render(const EngineVoice& voice, const std::string& utf8Text,
                                   const std::atomic<bool>& abort);
  // Called on the rendering thread at each buffer of audio eSpeak makes, so
  // a synthesis process can tell that it is still at work. An empty
  // function calls nothing. Not during a render.
  void setProgressListener(std::function<void()> listener);

 private:
  EspeakEngine() = default;

  std::mutex mutex_;  // guards every eSpeak call and the fields below it
  std::atomic<bool> running_{false};
  bool loaded_ = false;  // eSpeak initialised in this process
  int espeakRate_ = 0;   // eSpeak's own output rate
  std::function<void()> progress_;
  // Made at start(): its filter and its thread serve every synthesis.
  std::optional<ResamplingPipeline> resampler_;
};

}  // namespace vemora::speech

#endif
