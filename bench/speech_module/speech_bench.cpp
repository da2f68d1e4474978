// Synthesis speed of the speech module against eSpeak NG called directly on
// the same text and voice. The module adds text decoding, the reading front
// end, resampling to 16 kHz (some 125 instructions per eSpeak sample, about
// a fifth of eSpeak's own work, done on a second thread while eSpeak
// renders) and the session calls; "audio_s_per_s" is seconds of speech made
// per second of work, and BM_ModuleOverEspeak reports module time / eSpeak
// time. BM_AbortToReturn is the time TtsSessionAbort takes to end a
// synthesis in progress (about 0.5 ms here, on a busy machine), and
// BM_NextAnswerAfterAbort the time of the sentence after it.
#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "speech/session_audio.h"
#include "support/session_text.h"
#include "vemora_speech.h"
#include "voices.h"

namespace {

const std::string kText = "今天天气很好，我们一起去公园散步，然后回家吃饭。";
const std::string kParams = vemora::testing::sessionText({.encoding = "UTF8"});

// Seconds of 16 kHz audio the module made for the text.
double module_once() {
  const char* id = TtsSessionBegin(kParams.c_str(), nullptr);
  if (!id) return 0.0;
  const std::string session(id);
  std::size_t bytes = 0;
  if (TtsTextPut(session.c_str(), kText.data(), static_cast<unsigned int>(kText.size()), "") == TTS_OK)
    bytes = vemora::fetchSessionAudioWith(TtsAudioGet, session.c_str()).audio.size();
  TtsSessionEnd(session.c_str(), vemora::kSessionEndHint.data());
  return static_cast<double>(bytes) / 2.0 / TTS_SAMPLE_RATE;
}

std::vector<short>* g_sink = nullptr;

int collect(short* samples, int count, espeak_EVENT*) {
  if (samples && count > 0) g_sink->insert(g_sink->end(), samples, samples + count);
  return 0;
}

// Seconds of audio eSpeak made for the text with the same voice, called
// directly (the module has started eSpeak; nothing else uses it meanwhile).
double espeak_once() {
  const vemora::speech::EngineVoiceInfo& voice = vemora::speech::kEngineVoices.front();
  std::vector<short> samples;
  g_sink = &samples;
  espeak_SetSynthCallback(collect);
  espeak_SetVoiceByName(std::string(voice.espeakVoice).c_str());
  espeak_SetParameter(espeakPITCH, voice.pitch, 0);
  espeak_SetParameter(espeakRANGE, voice.range, 0);
  espeak_SetParameter(espeakRATE, espeakRATE_NORMAL, 0);
  espeak_Synth(kText.c_str(), kText.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
  g_sink = nullptr;
  return static_cast<double>(samples.size()) / 22050.0;
}

void report(benchmark::State& state, double audio_seconds) {
  state.counters["audio_s_per_s"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsIterationInvariantRate);
}

// One sentence per iteration, rendered by `render`.
template <double (*render)()>
void BM_Render(benchmark::State& state) {
  TtsLogin("", "", "appid=bench");
  double audio = 0.0;
  for (auto _ : state) audio = render();
  report(state, audio);
  TtsLogout();
}
BENCHMARK(BM_Render<module_once>)->Name("BM_ModuleSession")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Render<espeak_once>)->Name("BM_EspeakDirect")->Unit(benchmark::kMillisecond);

// Both within each iteration; "ratio" is module time over eSpeak time.
void BM_ModuleOverEspeak(benchmark::State& state) {
  TtsLogin("", "", "appid=bench");
  using Clock = std::chrono::steady_clock;
  Clock::duration module_time{};
  Clock::duration espeak_time{};
  bool module_first = true;
  for (auto _ : state) {
    // Whichever runs second inherits the memory the first left behind, so
    // the order changes every iteration.
    for (int turn = 0; turn < 2; ++turn) {
      const bool module_turn = (turn == 0) == module_first;
      const auto start = Clock::now();
      benchmark::DoNotOptimize(module_turn ? module_once() : espeak_once());
      (module_turn ? module_time : espeak_time) += Clock::now() - start;
    }
    module_first = !module_first;
  }
  state.counters["ratio"] = espeak_time.count() > 0
                                ? static_cast<double>(module_time.count()) / static_cast<double>(espeak_time.count())
                                : 0.0;
  TtsLogout();
}
BENCHMARK(BM_ModuleOverEspeak)->Unit(benchmark::kMillisecond);

// Time from TtsSessionAbort to the return of the TtsTextPut it ends, in the
// middle of a long text (goal: well under 100 ms). The synthesis runs for
// 50 ms before the abort.
void BM_AbortToReturn(benchmark::State& state) {
  TtsLogin("", "", "appid=bench");
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += kText;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    const char* id = TtsSessionBegin(kParams.c_str(), nullptr);
    if (!id) {
      state.SkipWithError("no session");
      break;
    }
    const std::string session(id);
    std::atomic<Clock::time_point::rep> returned{0};
    std::thread speaker([&] {
      TtsTextPut(session.c_str(), longText.data(), static_cast<unsigned int>(longText.size()), "");
      returned = Clock::now().time_since_epoch().count();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto aborted = Clock::now();
    TtsSessionAbort(session.c_str());
    speaker.join();
    const Clock::time_point end{Clock::duration(returned.load())};
    state.SetIterationTime(std::chrono::duration<double>(end - aborted).count());
    TtsSessionEnd(session.c_str(), vemora::kSessionEndHint.data());
  }
  TtsLogout();
}
BENCHMARK(BM_AbortToReturn)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// The time of the next short sentence after an abort, which kills the
// process that rendered the aborted text: a screen reader aborts at every
// key press. Arg 0: the sentence right after the abort; arg 1: the same
// sentence without an abort before it, for scale.
void BM_NextAnswerAfterAbort(benchmark::State& state) {
  TtsLogin("", "", "appid=bench");
  std::string longText;
  for (int i = 0; i < 100; ++i) longText += kText;
  using Clock = std::chrono::steady_clock;
  for (auto _ : state) {
    if (state.range(0) == 0) {
      const char* id = TtsSessionBegin(kParams.c_str(), nullptr);
      if (!id) {
        state.SkipWithError("no session");
        break;
      }
      const std::string session(id);
      std::thread speaker(
          [&] { TtsTextPut(session.c_str(), longText.data(), static_cast<unsigned int>(longText.size()), ""); });
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      TtsSessionAbort(session.c_str());
      speaker.join();
      TtsSessionEnd(session.c_str(), vemora::kSessionEndHint.data());
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    const auto start = Clock::now();
    benchmark::DoNotOptimize(module_once());
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  TtsLogout();
}
BENCHMARK(BM_NextAnswerAfterAbort)->Arg(0)->Arg(1)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
