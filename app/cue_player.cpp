#include "app/cue_player.h"

#include <span>

namespace vemora::app {

AudioCuePlayer::~AudioCuePlayer() {
  if (current_ != 0) player_.StreamFree(current_);
}

void AudioCuePlayer::playCue(const QByteArray& wavImage) {
  if (current_ != 0) {
    player_.StreamFree(current_);
    current_ = 0;
  }
  if (wavImage.isEmpty()) return;
  const auto bytes = std::as_bytes(std::span(wavImage.constData(), static_cast<std::size_t>(wavImage.size())));
  current_ = player_.StreamCreate({}, bytes);
  if (current_ == 0) return;  // no audio output: the cue is skipped
  player_.Play(current_);
}

}  // namespace vemora::app
