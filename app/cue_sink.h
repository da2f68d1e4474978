#pragma once
// Where the image buttons send their sounds. The program uses the cue player
// (cue_player.h); tests record what a button chose.

#include <QByteArray>

namespace vemora::app {

class CueSink {
 public:
  virtual ~CueSink() = default;
  // Plays a complete WAV image without waiting for it; a new cue cuts off the
  // one still sounding. GUI thread.
  virtual void playCue(const QByteArray& wavImage) = 0;
};

}  // namespace vemora::app
