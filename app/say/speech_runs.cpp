#include "app/say/speech_runs.h"

#include <chrono>
#include <functional>
#include <thread>

#include "app/say/say_error.h"
#include "app/say/sentence_pipeline.h"
#include "app/say/stop_request.h"
#include "speech/wav.h"

namespace vemora::say {
namespace {

// How often a wait looks at the stream and at a stop request.
constexpr std::chrono::milliseconds kPoll{25};
// Sentences rendered or waiting per renderer: one being written or played
// by the main thread's turn while the next is already made.
constexpr std::size_t kWindowPerRenderer = 2;

class StreamHandle {
 public:
  StreamHandle(AudioPlayer& player, AudioStream stream) : player_(player), stream_(stream) {}
  ~StreamHandle() { player_.StreamFree(stream_); }
  StreamHandle(const StreamHandle&) = delete;
  StreamHandle& operator=(const StreamHandle&) = delete;
  AudioStream get() const { return stream_; }

 private:
  AudioPlayer& player_;
  AudioStream stream_;
};

void playSentence(AudioPlayer& player, const std::vector<std::byte>& audio) {
  const std::vector<std::byte> wav = ToWav(audio);
  const AudioStream created = player.StreamCreate({}, wav);
  if (created == 0) throw SayError("no audio output available (write to a file with -o instead)");
  const StreamHandle stream(player, created);
  if (player.Play(stream.get()) == 0) throw SayError("no audio output available: the audio library did not play");
  while (player.IsActive(stream.get()) != 0) {
    ThrowIfStopRequested();
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace

void RenderInOrder(SentenceRenderers& renderers, const std::vector<std::string>& sentences,
                   const std::function<void(std::size_t, const RenderedSentence&)>& use) {
  SentencePipeline pipeline(sentences.size(), renderers.size(), kWindowPerRenderer * renderers.size(),
                            [&](std::size_t worker, std::size_t index) {
                              // No session starts after a stop.
                              ThrowIfStopRequested();
                              return renderers[worker].Render(sentences[index]);
                            });
  std::size_t next = 0;
  RenderedSentence rendered;
  for (;;) {
    ThrowIfStopRequested();
    const SentencePipeline::Take take = pipeline.Next(rendered, kPoll);
    if (take == SentencePipeline::Take::NotYet) continue;
    if (take == SentencePipeline::Take::Finished) break;
    // An abandoned sentence is the stop's doing, not the sentence's.
    ThrowIfStopRequested();
    use(next++, rendered);
  }
  ThrowIfStopRequested();
}

void SpeakToFile(SentenceRenderers& renderers, SoundFileOutput& output, const std::vector<std::string>& sentences,
                 RunReport& report) {
  RenderInOrder(renderers, sentences, [&](std::size_t index, const RenderedSentence& rendered) {
    if (rendered.ok() && !rendered.audio.empty()) output.Write(rendered.audio);
    report.Add(sentences[index], rendered);
  });
}

void SpeakAloud(SentenceRenderers& renderers, AudioPlayer& player, const std::vector<std::string>& sentences,
                RunReport& report) {
  RenderInOrder(renderers, sentences, [&](std::size_t index, const RenderedSentence& rendered) {
    // An empty sentence's WAV has no samples, and the library opens no
    // stream for it: nothing to play.
    if (rendered.ok() && !rendered.audio.empty()) playSentence(player, rendered.audio);
    report.Add(sentences[index], rendered);
  });
}

}  // namespace vemora::say
