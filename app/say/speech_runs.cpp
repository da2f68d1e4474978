#include "app/say/speech_runs.h"

#include <chrono>
#include <thread>

#include "app/say/audio_queue.h"
#include "app/say/say_error.h"
#include "app/say/stop_request.h"
#include "speech/wav.h"

namespace vemora::say {
namespace {

// How often a wait looks at the stream and at a stop request.
constexpr std::chrono::milliseconds kPoll{25};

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

void SpeakToFile(SentenceRenderer& renderer, SoundFileOutput& output, const std::vector<std::string>& sentences,
                 RunReport& report) {
  for (const std::string& sentence : sentences) {
    ThrowIfStopRequested();
    const RenderedSentence rendered = renderer.Render(sentence);
    // An abandoned sentence is the stop's doing, not the sentence's.
    ThrowIfStopRequested();
    if (rendered.ok() && !rendered.audio.empty()) output.Write(rendered.audio);
    report.Add(sentence, rendered);
  }
}

void SpeakAloud(SentenceRenderer& renderer, AudioPlayer& player, const std::vector<std::string>& sentences,
                RunReport& report) {
  AudioQueue queue;
  std::jthread producer([&] {
    try {
      for (const std::string& sentence : sentences) {
        if (StopSignal() != 0 || !queue.Push(renderer.Render(sentence))) break;
      }
      queue.Finish();
    } catch (...) {
      queue.Finish(std::current_exception());
    }
  });
  // Declared after the thread, so on any way out the queue is cancelled
  // first and the thread, finishing its sentence, is then joined.
  struct CancelOnExit {
    AudioQueue& queue;
    ~CancelOnExit() { queue.Cancel(); }
  } cancelOnExit{queue};

  std::size_t next = 0;
  RenderedSentence rendered;
  for (;;) {
    ThrowIfStopRequested();
    const AudioQueue::Take take = queue.Pop(rendered, kPoll);
    if (take == AudioQueue::Take::NotYet) continue;
    if (take == AudioQueue::Take::Finished) break;
    ThrowIfStopRequested();
    // An empty sentence's WAV has no samples, and the library opens no
    // stream for it: nothing to play.
    if (rendered.ok() && !rendered.audio.empty()) playSentence(player, rendered.audio);
    report.Add(sentences[next++], rendered);
  }
  ThrowIfStopRequested();
}

}  // namespace vemora::say
