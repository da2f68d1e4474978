#pragma once
// The speech written into a sound file as it is made: WAV (our own header),
// FLAC, Ogg Vorbis or MP3 (libsndfile). The file is written under a
// temporary name beside the target and takes the target's name only once it
// is complete, so an interrupted or failed run never leaves a file that
// looks finished. Both the window's save and vemora-say write through it.
// One thread at a time.

#include <sndfile.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_io.h"
#include "speech/wav.h"

namespace vemora {

// A sound file that cannot be made. `what()` is the whole sentence for a
// command line ("cannot write the output "x.flac": No space left on
// device"); `reason()` only why, for a caller that names the file itself.
class SoundFileError : public std::runtime_error {
 public:
  enum class Kind {
    unknownType,  // the name's extension is none of ours: the caller's mistake
    failed,       // the file could not be written or named
  };
  SoundFileError(Kind kind, const std::string& message, std::string reason)
      : std::runtime_error(message), kind_(kind), reason_(std::move(reason)) {}
  Kind kind() const { return kind_; }
  const std::string& reason() const { return reason_; }

 private:
  Kind kind_;
  std::string reason_;
};

enum class SoundFormat { wav, flac, ogg, mp3 };

// The formats in the order they are offered, with their extensions.
struct SoundFormatName {
  SoundFormat format;
  std::string_view extension;  // with the dot
};
inline constexpr SoundFormatName kSoundFormats[] = {
    {SoundFormat::wav, ".wav"},
    {SoundFormat::flac, ".flac"},
    {SoundFormat::ogg, ".ogg"},
    {SoundFormat::mp3, ".mp3"},
};
std::string_view SoundFormatExtension(SoundFormat format);

// The n-th name for `target` when the earlier ones are taken: the target
// itself for 1, "name(2).wav", "name(3).wav" … after.
std::filesystem::path NumberedName(const std::filesystem::path& target, int n);

// The format of `target` by its extension (any letter case): .wav or none
// WAV, .flac, .ogg, .mp3; nothing for any other extension.
std::optional<SoundFormat> SoundFormatOf(const std::filesystem::path& target);

// The libsndfile format of `target` by its extension: WAV 16-bit (RF64 once
// the audio outgrows 4 GiB), FLAC 16-bit, Ogg Vorbis, MPEG layer III.
// Throws SoundFileError (unknownType) for any other extension, and (failed)
// when the installed libsndfile cannot write that format.
int SoundFileFormatFor(const std::filesystem::path& target);

class SoundFileOutput {
 public:
  struct Options {
    // A WAV file keeps the plain 44-byte header for up to this much audio
    // (all that header can describe) and is RF64 beyond; tests lower it to
    // see the switch without writing gigabytes.
    std::uint64_t plainWavMostBytes = kWavMostDataBytes;
    // Flush the file to the disk before it takes its name.
    bool sync = false;
    // Told the temporary file's path when it is made, and an empty path once
    // it is gone or has become the target; for ways out of a program that do
    // not unwind (a signal).
    std::function<void(const std::filesystem::path&)> temporaryFile = nullptr;
  };

  // Checks the format and opens the temporary file ".<name>.XXXXXX.part" in
  // the target's folder (<name> cut to keep within NAME_MAX). Throws
  // SoundFileError when the type is unknown, the target's folder cannot be
  // written or the target is a folder.
  explicit SoundFileOutput(std::filesystem::path target, Options options);
  explicit SoundFileOutput(std::filesystem::path target) : SoundFileOutput(std::move(target), Options{}) {}
  // Removes the temporary file unless Commit succeeded.
  ~SoundFileOutput();
  SoundFileOutput(const SoundFileOutput&) = delete;
  SoundFileOutput& operator=(const SoundFileOutput&) = delete;

  // Appends raw audio (16-bit signed little-endian mono PCM at 16000
  // samples per second). Throws SoundFileError when the file cannot be written.
  void Write(std::span<const std::byte> pcm);

  enum class Naming {
    replace,         // an existing file of the target's name is replaced
    keepExisting,    // fails (EEXIST) when the name is taken
    numberedIfTaken  // "name(2).wav", "name(3).wav" … when the name is taken
  };
  // Finishes the file and gives it the target's name (or, numbered, the first
  // free one), never replacing a file unless `naming` says so; `link` is
  // ::link but for tests (see platform::nameWithoutReplacing). Returns the
  // name given. Throws SoundFileError when finishing or naming fails; the
  // temporary file is removed then.
  std::filesystem::path Commit(Naming naming = Naming::replace, platform::LinkCall link = ::link);

  const std::filesystem::path& temporaryPath() const { return temporaryPath_; }
  const std::filesystem::path& target() const { return target_; }

 private:
  struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
  };

  [[noreturn]] void fail(const std::string& doing, const std::string& reason) const;
  void FinishWav();
  void Discard();

  std::filesystem::path target_;
  Options options_;
  std::filesystem::path temporaryPath_;
  int descriptor_ = -1;
  std::unique_ptr<SNDFILE, SndfileCloser> file_;  // every format but WAV
  std::optional<std::uint64_t> wavDataBytes_;     // WAV: the audio written so far
  std::vector<short> samples_;                    // reused, so writing allocates once per size
  bool committed_ = false;
};

}  // namespace vemora
