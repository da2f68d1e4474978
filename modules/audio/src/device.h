// The SDL output device and the audio subsystem that carries it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <span>

namespace vemora::audio {

class OutputDevice {
 public:
  // Called on SDL's audio thread to fill interleaved stereo 16-bit frames.
  using Fill = void (*)(void* user, std::span<int16_t> out);

  // Opens output device `index` (-1: the system default) at `rate`, stereo,
  // 16-bit, paused. SDL may pick another rate; rate() tells. Null when no
  // device opens. Called with the engine's lifecycle lock held.
  static std::unique_ptr<OutputDevice> open(int index, uint32_t rate, Fill fill, void* user);

  OutputDevice(const OutputDevice&) = delete;
  OutputDevice& operator=(const OutputDevice&) = delete;
  // Closes the device, which waits for the audio thread to leave the
  // callback, then releases the subsystem.
  ~OutputDevice();

  void start();
  [[nodiscard]] uint32_t rate() const { return rate_; }
  [[nodiscard]] uint32_t bufferFrames() const { return bufferFrames_; }

 private:
  OutputDevice() = default;
  static void SDLCALL callback(void* self, Uint8* stream, int bytes);

  SDL_AudioDeviceID id_ = 0;
  uint32_t rate_ = 0;
  uint32_t bufferFrames_ = 0;
  Fill fill_ = nullptr;
  void* user_ = nullptr;
};

}  // namespace vemora::audio
