// The text decoder on legacy-encoded text: a short text, where ICU is
// unsure and every candidate encoding is tried (goal: tens of microseconds;
// opening and closing each encoding's converter every time took 3.6 ms, as
// glibc loaded and unloaded its modules), and 5 MB of GBK, where ICU decides.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "speech/text_file_decoder.h"

namespace {

// 你好，我们 in BIG5 and in GBK: too short for ICU.
const std::string kShortBig5 = "\xA7\x41\xA6\x6E\xA1\x41\xA7\xDA\xAD\xCC";
const std::string kShortGbk = "\xC4\xE3\xBA\xC3\xA3\xAC\xCE\xD2\xC3\xC7";

void BM_DecodeShortText(benchmark::State& state, const std::string& bytes) {
  for (auto _ : state) {
    vemora::DecodedText decoded = vemora::DecodeText(bytes);
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK_CAPTURE(BM_DecodeShortText, big5, kShortBig5)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DecodeShortText, gbk, kShortGbk)->Unit(benchmark::kMicrosecond);

void BM_DecodeLargeGbkText(benchmark::State& state) {
  // 今天天气很好，我们一起去公园散步。 in GBK, repeated.
  const std::string sentence =
      "\xBD\xF1\xCC\xEC\xCC\xEC\xC6\xF8\xBA\xDC\xBA\xC3\xA3\xAC\xCE\xD2\xC3\xC7\xD2\xBB\xC6\xF0\xC8\xA5\xB9\xAB"
      "\xD4\xB0\xC9\xA2\xB2\xBD\xA1\xA3";
  std::string text;
  while (text.size() < 5 * 1024 * 1024) text += sentence;
  for (auto _ : state) {
    vemora::DecodedText decoded = vemora::DecodeText(text);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_DecodeLargeGbkText)->Unit(benchmark::kMillisecond);

}  // namespace
