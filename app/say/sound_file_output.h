#pragma once
// The speech written into a sound file as it is made. The file is written
// under a temporary name beside the target and takes the target's name only
// once it is complete, so an interrupted or failed run never leaves a file
// that looks finished. One thread at a time (the main thread).

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "speech/wav.h"

namespace vemora::say {

// The libsndfile format of `target` by its extension (any letter case):
// .wav or none WAV 16-bit (RF64 once the audio outgrows 4 GiB), .flac FLAC
// 16-bit, .ogg Ogg Vorbis, .mp3 MPEG layer III. Throws SayError for any other extension, or when the installed
// libsndfile cannot write that format.
int SoundFileFormatFor(const std::filesystem::path& target);

class SoundFileOutput {
 public:
  // Checks the format and opens the temporary file ".<name>.XXXXXX.part" in
  // the target's folder (<name> cut to keep within NAME_MAX). Throws SayError
  // when the target's folder cannot be written or the target is a folder.
  // A WAV file keeps the plain 44-byte header for up to `plainWavMostBytes`
  // of audio (all that header can describe) and is RF64 beyond; tests lower
  // it to see the switch without writing gigabytes.
  explicit SoundFileOutput(std::filesystem::path target, std::uint64_t plainWavMostBytes = kWavMostDataBytes);
  // Removes the temporary file unless Commit succeeded.
  ~SoundFileOutput();
  SoundFileOutput(const SoundFileOutput&) = delete;
  SoundFileOutput& operator=(const SoundFileOutput&) = delete;

  // Appends raw audio (16-bit signed little-endian mono PCM at 16000
  // samples per second). Throws SayError when the file cannot be written.
  void Write(std::span<const std::byte> pcm);

  // Finishes the file and renames it over the target. Throws SayError when
  // finishing or renaming fails; the temporary file is removed then.
  void Commit();

  const std::filesystem::path& temporaryPath() const { return temporaryPath_; }

 private:
  struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
  };

  void FinishWav();
  void Discard();

  std::filesystem::path target_;
  std::filesystem::path temporaryPath_;
  int descriptor_ = -1;
  std::unique_ptr<SNDFILE, SndfileCloser> file_;  // every format but WAV
  std::optional<std::uint64_t> wavDataBytes_;     // WAV: the audio written so far
  std::uint64_t plainWavMostBytes_;
  std::vector<short> samples_;                    // reused, so writing allocates once per size
  bool committed_ = false;
};

}  // namespace vemora::say
