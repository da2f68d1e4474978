#include "stream.h"

#include "mixer.h"

#include <algorithm>
#include <cmath>

namespace vemora::audio {

Stream::Stream(Pcm audio, uint32_t sourceRate, uint32_t sourceChannels, uint64_t sourceFrames)
    : audio_(std::move(audio)), sourceRate_(sourceRate), sourceChannels_(sourceChannels), sourceFrames_(sourceFrames) {}

void Stream::play(bool restart, Clock::time_point now) {
  holdUntil_.reset();
  if (restart) {
    // A paused stream restarts lazily: the position it would leave is kept
    // silent for the grace, so play-then-set-position never replays the start.
    if (state_ == PlayState::Paused) holdUntil_ = now + restartGrace;
    cursor_ = 0;
    setFrame_ = 0;
  }
  state_ = cursor_ < deviceFrames() ? PlayState::Playing : PlayState::Stopped;
}

void Stream::pause() {
  if (state_ == PlayState::Playing) {
    holdUntil_.reset();
    state_ = PlayState::Paused;
  }
}

void Stream::stop() {
  holdUntil_.reset();
  state_ = PlayState::Stopped;
}

bool Stream::setPosition(uint64_t byte) {
  if (byte > length()) return false;
  const uint64_t frame = byte / frameBytes();
  cursor_ = toDeviceFrame(frame);
  setFrame_ = frame;
  // The position takes the place of a restart still waiting for its grace.
  holdUntil_.reset();
  if (state_ == PlayState::Playing && cursor_ >= deviceFrames()) state_ = PlayState::Stopped;
  return true;
}

uint64_t Stream::toDeviceFrame(uint64_t sourceFrame) const {
  if (sourceFrame >= sourceFrames_) return deviceFrames();
  // Rounded up so that the position read back is the one set.
  const uint64_t rate = audio_.rate;
  const uint64_t frame = (sourceFrame * rate + sourceRate_ - 1) / sourceRate_;
  return std::min(frame, deviceFrames());
}

uint64_t Stream::position() const {
  if (setFrame_) return *setFrame_ * frameBytes();
  if (cursor_ >= deviceFrames()) return length();
  const uint64_t frame = cursor_ * sourceRate_ / audio_.rate;
  return std::min(frame, sourceFrames_) * frameBytes();
}

double Stream::bytesToSeconds(uint64_t byte) const {
  return static_cast<double>(byte / frameBytes()) / static_cast<double>(sourceRate_);
}

std::optional<uint64_t> Stream::secondsToBytes(double seconds) const {
  if (!(seconds >= 0.0) || !std::isfinite(seconds)) return std::nullopt;
  const double frames = std::floor(seconds * static_cast<double>(sourceRate_));
  if (frames >= 9.0e15) return std::nullopt;
  return static_cast<uint64_t>(frames) * frameBytes();
}

void Stream::mixInto(std::span<float> mix, Clock::time_point now) {
  if (state_ != PlayState::Playing) return;
  if (holdUntil_) {
    if (now < *holdUntil_) return;
    holdUntil_.reset();
  }
  Voice voice{audio_.samples.data(), audio_.channels, deviceFrames(), cursor_};
  mixVoice(voice, mix);
  if (voice.cursor != cursor_) setFrame_.reset();
  cursor_ = voice.cursor;
  if (cursor_ >= deviceFrames()) state_ = PlayState::Stopped;
}

}  // namespace vemora::audio
