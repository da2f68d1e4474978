// The Chinese reading front end's costs:
//  - StartUp: the first reading in the process, which is when the embedded
//    word table is first touched (it is read in place, nothing is parsed;
//    one iteration, so the cost of faulting its pages in is counted);
//  - ReadText: reading 20,000 characters of Chinese with numbers and
//    English words into the parts eSpeak is given;
//  - ReadTextByVoice: the same text for the Mandarin voice (0), each
//    dialect voice (1 Shenyang, 2 Chengdu, 3 Zhengzhou, 4 Changsha), whose
//    syllables are then turned into the dialect's and written as eSpeak
//    phonemes, and the Cantonese voice (5), read with its own table: these
//    voices must cost no more than Mandarin;
//  - VoiceSwitch: what an English word inside a Mandarin sentence costs in
//    eSpeak NG: the sentence in one synthesis against the same syllables
//    with a switch to the English voice and back, as the module makes them;
//  - SegmentAlongLongWords: the segmenter's worst case, a run that matches
//    a user word of the longest length allowed at every character (all but
//    its last character for the second argument 1); the cost per character
//    must stay the same however long the run is.
//  - SignRun: a long run of numbers joined by signs ("1-2.3-" over and
//    over), where every number once looked for a sum's "=" to the end of
//    the run; the cost per character must stay the same here too.
#include <benchmark/benchmark.h>
#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <array>
#include <chrono>
#include <string>

#include "reading/reader.h"
#include "reading/speech_plan.h"
#include "reading/user_dictionary.h"

namespace {

using namespace vemora::speech::reading;

std::string benchmarkText() {
  const std::string sentence =
      "银行行长说，2017年11月22日的利率是3.5%，我们用Windows和USB重新调查了12个问题，一起去上海看长城。";
  std::string text;
  while (text.size() < 20000 * 3) text += sentence;
  return text;
}

void StartUp(benchmark::State& state) {
  const ReadingRequest request{.espeakVoice = "cmn-latn-pinyin+f2", .language = "cmn", .numbers = {}};
  for (auto _ : state) benchmark::DoNotOptimize(planSpeech("银行行长重新调查了2017年的利率。", request));
}
BENCHMARK(StartUp)->Iterations(1)->Unit(benchmark::kMicrosecond);

void ReadText(benchmark::State& state) {
  const std::string text = benchmarkText();
  const ReadingRequest request{.espeakVoice = "cmn-latn-pinyin+f2", .language = "cmn", .numbers = {}};
  for (auto _ : state) benchmark::DoNotOptimize(planSpeech(text, request));
  state.counters["chars_per_s"] = benchmark::Counter(
      static_cast<double>(text.size() / 3) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ReadText)->Unit(benchmark::kMillisecond);

// Prose without numbers or Latin words: what the table lookups cost alone,
// since the Cantonese voice reads numbers as characters through its table
// where Mandarin's normaliser gives their syllables directly.
std::string proseText() {
  const std::string sentence =
      "我们一起去上海看长城，银行行长重新调查了这个问题。天气很好的时候，大家都喜欢在公园里散步，"
      "孩子们在草地上玩耍，老人们坐在树下聊天，说着从前的故事。";
  std::string text;
  while (text.size() < 20000 * 3) text += sentence;
  return text;
}

// Argument 0: Mandarin (0), a dialect (1-4) or Cantonese (5); argument 1:
// the text with numbers and English words (0) or prose (1).
void ReadTextByVoice(benchmark::State& state) {
  const std::string text = state.range(1) == 0 ? benchmarkText() : proseText();
  ReadingRequest request{.espeakVoice = "cmn-latn-pinyin+f2", .language = "cmn", .numbers = {}};
  constexpr std::array<Dialect, 4> kDialects{Dialect::Shenyang, Dialect::Chengdu, Dialect::Zhengzhou,
                                             Dialect::Changsha};
  if (state.range(0) >= 1 && state.range(0) <= 4)
    request.dialect = kDialects[static_cast<std::size_t>(state.range(0) - 1)];
  if (state.range(0) == 5) request = {.espeakVoice = "yue+f2", .language = "yue", .numbers = {}};
  for (auto _ : state) benchmark::DoNotOptimize(planSpeech(text, request));
  state.SetLabel(state.range(0) == 0 ? "Mandarin" : state.range(0) == 5 ? "Cantonese" : "dialect");
  state.counters["chars_per_s"] = benchmark::Counter(
      static_cast<double>(text.size() / 3) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ReadTextByVoice)->ArgsProduct({benchmark::CreateDenseRange(0, 5, 1), {0, 1}})->Unit(benchmark::kMillisecond);

int collect(short*, int, espeak_EVENT*) { return 0; }

void speak(const char* voice, const std::string& text) {
  espeak_ng_SetVoiceByName(voice);
  espeak_ng_Synthesize(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
}

void VoiceSwitch(benchmark::State& state) {
  static const bool started = [] {
    espeak_ng_InitializePath(nullptr);
    espeak_ng_Initialize(nullptr);
    espeak_ng_InitializeOutput(ENOUTPUT_MODE_SYNCHRONOUS, 0, nullptr);
    espeak_SetSynthCallback(collect);
    return true;
  }();
  benchmark::DoNotOptimize(started);
  const bool switching = state.range(0) != 0;
  for (auto _ : state) {
    if (switching) {
      speak("cmn-latn-pinyin+f2", "wo3 yong4");
      speak("en-us+f2", "Windows");
      speak("cmn-latn-pinyin+f2", "shang4 wang3");
    } else {
      speak("cmn-latn-pinyin+f2", "wo3 yong4 wei1 en2 duo1 si1 shang4 wang3");
    }
  }
  state.SetLabel(switching ? "three syntheses, English voice between" : "one synthesis, one voice");
}
BENCHMARK(VoiceSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void SegmentAlongLongWords(benchmark::State& state) {
  const auto characters = static_cast<std::size_t>(state.range(0));
  const bool lastDiffers = state.range(1) != 0;
  std::string word;
  std::string reading;
  for (std::size_t i = 0; i < UserDictionary::kMaxWordCharacters; ++i) {
    const bool last = i + 1 == UserDictionary::kMaxWordCharacters;
    word += last && lastDiffers ? "嘿" : "哈";
    reading += last && lastDiffers ? "hei1 " : "ha1 ";
  }
  const UserDictionary user = UserDictionary::parse(word + "\t" + reading + "\n");
  if (user.size() != 1) state.SkipWithError("the word was refused");
  std::string run;
  for (std::size_t i = 0; i < characters; ++i) run += "哈";
  const Reader reader(Lexicon::builtin(), &user);
  for (auto _ : state) benchmark::DoNotOptimize(reader.segment(run));
  state.SetComplexityN(static_cast<benchmark::IterationCount>(characters));
  state.counters["chars_per_s"] = benchmark::Counter(
      static_cast<double>(characters) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SegmentAlongLongWords)->ArgsProduct({{2000, 8000, 32000}, {0, 1}})->Unit(benchmark::kMillisecond);

void SignRun(benchmark::State& state) {
  const auto pieces = static_cast<std::size_t>(state.range(0));
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += "1-2.3-";
  const Reader reader(Lexicon::builtin());
  for (auto _ : state) benchmark::DoNotOptimize(reader.read(text, {}));
  state.counters["chars_per_s"] = benchmark::Counter(
      static_cast<double>(text.size()) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(SignRun)->Arg(2000)->Arg(8000)->Arg(32000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
