#pragma once
// AudioPlayer: the system's one way of sounding audio, a thin object over the
// audio library. It keeps no stream; callers keep the handles it returns.
//
// Threads: every operation is one library call and may be made from any
// thread, also on one stream from two threads at once (the library allows
// it). Construction and destruction belong to the thread that owns the player.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "vemora_audio.h"

namespace vemora {

class AudioPlayer {
 public:
  // Runs the module-file step for the audio library.
  AudioPlayer();

  // Initialises the process-wide audio output; a further call while it is
  // initialised fails (returns 0) and changes nothing.
  int Init(int device = -1, int frequency = 44100, int flags = 0, int window = 0);
  // Ends the audio library; the program calls it once at exit.
  int Free();

  // Opens the first source that applies: an existing file, then a non-empty
  // buffer (the library copies it), then a URL. 0 when none applies or the
  // library could not open it.
  AudioStream StreamCreate(const std::string& fileName = {}, std::span<const std::byte> data = {},
                           const std::string& url = {}, int32_t offset = 0);

  int Play(AudioStream stream, int restart = 1);
  int Pause(AudioStream stream);
  int Stop(AudioStream stream);
  // Byte position; AUDIO_BAD_POSITION on failure.
  uint64_t GetPosition(AudioStream stream);
  int SetPosition(AudioStream stream, uint64_t position);
  uint64_t GetLength(AudioStream stream);
  // 0 once the stream has ended or for a handle naming none.
  uint32_t IsActive(AudioStream stream);
  int StreamFree(AudioStream stream);

  int SetVolume(float volume);
  float GetVolume();
  double Bytes2Seconds(AudioStream stream, uint64_t position);
  uint64_t Seconds2Bytes(AudioStream stream, double seconds);

  // The low (1), middle (2) or high (3) byte of a colour number; 0 otherwise.
  static int ColourComponent(uint32_t colour, int selector);
};

}  // namespace vemora
