#pragma once
// The cue player: sounds the image buttons' cues through an AudioPlayer of its
// own, relying on the process-wide audio initialisation done at start-up.
// GUI thread only.

#include "app/cue_sink.h"
#include "playback/audio_player.h"

namespace vemora::app {

class AudioCuePlayer : public CueSink {
 public:
  AudioCuePlayer() = default;
  ~AudioCuePlayer() override;
  AudioCuePlayer(const AudioCuePlayer&) = delete;
  AudioCuePlayer& operator=(const AudioCuePlayer&) = delete;

  // Frees the cue still sounding, then opens the new one from memory (the
  // library copies it) and starts it. Skipped when no output can take it.
  void playCue(const QByteArray& wavImage) override;

  // The stream of the last cue, 0 when it was skipped or none played yet.
  AudioStream currentCue() const { return current_; }

 private:
  AudioPlayer player_;
  AudioStream current_ = 0;
};

}  // namespace vemora::app
