// One open stream: its audio at the device rate and its play state.
#pragma once

#include "pcm.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

namespace vemora::audio {

enum class PlayState { Stopped, Playing, Paused };

// Not locked: the engine calls every member with its table lock held.
class Stream {
 public:
  using Clock = std::chrono::steady_clock;
  // How long a restarted paused stream stays silent so that a position set
  // right after the restart replaces it (a resume is play-then-set).
  static constexpr std::chrono::milliseconds restartGrace{50};

  // `audio` is the stream at the device rate; positions are counted in the
  // source format: `sourceFrames` frames of `sourceChannels` at `sourceRate`.
  Stream(Pcm audio, uint32_t sourceRate, uint32_t sourceChannels, uint64_t sourceFrames);

  void play(bool restart, Clock::time_point now);
  void pause();
  void stop();
  // Byte positions in the decoded 16-bit source format. setPosition aligns to
  // a frame and refuses positions past the end.
  bool setPosition(uint64_t byte);
  [[nodiscard]] uint64_t position() const;
  [[nodiscard]] uint64_t length() const { return sourceFrames_ * frameBytes(); }
  [[nodiscard]] PlayState state() const { return state_; }
  [[nodiscard]] double bytesToSeconds(uint64_t byte) const;
  [[nodiscard]] std::optional<uint64_t> secondsToBytes(double seconds) const;

  // Mixer side: adds this stream's next frames to the stereo mix when it is
  // playing, and ends it at its last frame.
  void mixInto(std::span<float> mix, Clock::time_point now);

 private:
  [[nodiscard]] uint64_t frameBytes() const { return uint64_t{sourceChannels_} * 2; }
  [[nodiscard]] uint64_t deviceFrames() const { return audio_.frames(); }
  [[nodiscard]] uint64_t toDeviceFrame(uint64_t sourceFrame) const;

  Pcm audio_;
  uint32_t sourceRate_;
  uint32_t sourceChannels_;
  uint64_t sourceFrames_;
  uint64_t cursor_ = 0;  // next device frame to sound
  // The source frame last set (by a position or a restart) while the stream
  // has not moved since: several source frames can share one device frame,
  // so the cursor alone would not give back the position that was set.
  std::optional<uint64_t> setFrame_ = 0;
  PlayState state_ = PlayState::Stopped;
  // Set while a restart waits out its grace; a setPosition clears it.
  std::optional<Clock::time_point> holdUntil_;
};

}  // namespace vemora::audio
