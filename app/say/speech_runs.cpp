#include "app/say/speech_runs.h"

#include <chrono>
#include <thread>

#include "app/say/audio_queue.h"
#include "app/say/progress_line.h"
#include "app/say/say_error.h"
#include "app/say/stop_request.h"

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

void playSentence(AudioPlayer& player, const AudioQueue::Audio& audio) {
  const std::vector<std::byte> wav = SpeechEngine::ToWav(audio);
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

bool SpeakToFile(SentenceRenderer& renderer, SoundFileOutput& output, const std::vector<std::string>& sentences) {
  ProgressLine progress(sentences.size());
  bool anyAudio = false;
  for (const std::string& sentence : sentences) {
    ThrowIfStopRequested();
    const std::vector<std::byte> audio = renderer.Render(sentence);
    if (!audio.empty()) {
      anyAudio = true;
      output.Write(audio);
    }
    progress.Advance();
  }
  ThrowIfStopRequested();
  return anyAudio;
}

bool SpeakAloud(SentenceRenderer& renderer, AudioPlayer& player, const std::vector<std::string>& sentences) {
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

  ProgressLine progress(sentences.size());
  bool anyAudio = false;
  AudioQueue::Audio audio;
  for (;;) {
    ThrowIfStopRequested();
    const AudioQueue::Take take = queue.Pop(audio, kPoll);
    if (take == AudioQueue::Take::NotYet) continue;
    if (take == AudioQueue::Take::Finished) break;
    // An empty sentence's WAV has no samples, and the library opens no
    // stream for it: nothing to play.
    if (!audio.empty()) {
      anyAudio = true;
      playSentence(player, audio);
    }
    progress.Advance();
  }
  ThrowIfStopRequested();
  return anyAudio;
}

}  // namespace vemora::say
