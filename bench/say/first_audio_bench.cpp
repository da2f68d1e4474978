// Speaking aloud: how long after a sentence's synthesis finishes the mixer
// first reads its audio, timed inside the process. The sentence goes the way
// vemora-say sends it: rendered on a thread of its own, handed over through
// the one-sentence queue, wrapped as WAV, opened as a stream and played; the
// mixer has read it once the stream's position moves. Goal: under 30 ms.
//   first_audio_bench [RUNS]   (SDL_AUDIODRIVER defaults to dummy)
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/say/audio_queue.h"
#include "playback/audio_player.h"
#include "speech/speech_renderer.h"
#include "speech/wav.h"

namespace {

using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vemora;
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

  SpeechRenderer speech;
  if (const int error = speech.Login(); error != 0) {
    std::fprintf(stderr, "first_audio_bench: login failed: %s\n", SpeechRenderer::ErrorMessage(error).c_str());
    return 1;
  }
  AudioPlayer player;
  if (player.Init() == 0) {
    std::fprintf(stderr, "first_audio_bench: no audio output\n");
    return 1;
  }

  std::vector<double> toFirstRead, toPlay;
  for (int run = 0; run < runs; ++run) {
    say::AudioQueue queue;
    Clock::time_point synthesised;
    std::jthread producer([&] {
      RenderedSentence rendered = speech.RenderSentence("你好，今天天气很好。", {.textEncoding = "UTF8"});
      synthesised = Clock::now();
      queue.Push(std::move(rendered));
      queue.Finish();
    });
    RenderedSentence rendered;
    while (queue.Pop(rendered, std::chrono::milliseconds(25)) != say::AudioQueue::Take::Audio) {
    }
    const std::vector<std::byte> wav = ToWav(rendered.audio);
    const AudioStream stream = player.StreamCreate({}, wav);
    if (stream == 0 || player.Play(stream) == 0) {
      std::fprintf(stderr, "first_audio_bench: the sentence did not play\n");
      return 1;
    }
    const Clock::time_point playing = Clock::now();
    for (;;) {
      const uint64_t position = player.GetPosition(stream);
      if (position != 0 && position != AUDIO_BAD_POSITION) break;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const Clock::time_point read = Clock::now();
    player.StreamFree(stream);
    producer.join();
    toPlay.push_back(milliseconds(playing - synthesised));
    toFirstRead.push_back(milliseconds(read - synthesised));
  }
  player.Free();
  std::printf("synthesis finished -> stream playing: median %.2f ms\n", median(toPlay));
  std::printf(
      "synthesis finished -> mixer's first read: median %.2f ms, max %.2f ms over %d sentences (goal: under 30 ms)\n",
      median(toFirstRead), *std::max_element(toFirstRead.begin(), toFirstRead.end()), runs);
  return 0;
}
