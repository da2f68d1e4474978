// The sentence splitter on a large text: how fast a 10 MB text is cut into
// sentences, and what the full-stop search under it costs.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "speech/regex_matcher.h"
#include "speech/sentence_splitter.h"
#include "speech/text_between.h"

namespace {

// About `bytes` of Chinese prose with some ASCII: sentences of 4 to 60
// characters, each ending in "。", with a line break now and then.
std::string makeText(size_t bytes) {
  constexpr std::array<std::string_view, 12> pieces = {"今天", "天气", "很好",    "我们", "一起", "去公园",
                                                       "散步", "，",   "Vemora ", "说话", "了",   "123 "};
  std::string text;
  text.reserve(bytes + 256);
  uint32_t state = 12345;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;  // deterministic, so runs compare
    return state >> 16;
  };
  while (text.size() < bytes) {
    const uint32_t words = 2 + next() % 20;
    for (uint32_t i = 0; i < words; ++i) text += pieces[next() % pieces.size()];
    text += "。";
    if (next() % 8 == 0) text += '\n';
  }
  return text;
}

const std::string& tenMegabytes() {
  static const std::string text = makeText(10 * 1024 * 1024);
  return text;
}

void BM_SplitSentences(benchmark::State& state) {
  const std::string& text = tenMegabytes();
  size_t sentences = 0;
  for (auto _ : state) {
    auto result = vemora::SplitSentences(text);
    sentences = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
  state.counters["sentences"] = static_cast<double>(sentences);
}
BENCHMARK(BM_SplitSentences)->Unit(benchmark::kMillisecond);

void BM_CountFullStops(benchmark::State& state) {
  const std::string& text = tenMegabytes();
  for (auto _ : state) {
    vemora::RegexMatcher matcher;
    matcher.Search("[。]", text);
    benchmark::DoNotOptimize(matcher.MatchCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_CountFullStops)->Unit(benchmark::kMillisecond);

// A marker found only at the very end: TextBetween scans the whole text.
void BM_TextBetweenWholeText(benchmark::State& state) {
  const std::string text = tenMegabytes() + "【尾】";
  const bool caseInsensitive = state.range(0) != 0;
  for (auto _ : state) benchmark::DoNotOptimize(vemora::TextBetween(text, "【", "】", 0, caseInsensitive));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_TextBetweenWholeText)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
