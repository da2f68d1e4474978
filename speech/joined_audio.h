#pragma once
// The joined audio of a run: the raw PCM of every sentence back to back, kept
// in an unnamed file while the run renders (so memory does not grow with the
// text), and saved as one sound file in the format its name's extension
// gives (see sound_file_output.h): WAV with the header ToWav gives (RF64
// when the speech is too long for 32-bit sizes), FLAC, Ogg Vorbis or MP3.
//
// Threads: one thread at a time (the synthesis worker).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "platform/file_io.h"

namespace vemora {

class JoinedAudio {
 public:
  // Keeps the audio in an unnamed file in `folder`, which is created when
  // missing. A failure is kept (see error()) and reported by saveAs.
  explicit JoinedAudio(const std::filesystem::path& folder);
  ~JoinedAudio();
  JoinedAudio(const JoinedAudio&) = delete;
  JoinedAudio& operator=(const JoinedAudio&) = delete;

  void append(std::span<const std::byte> audio);
  std::uint64_t size() const { return size_; }
  // The first failure, empty while all is well.
  const std::string& error() const { return error_; }

  enum class Naming {
    replace,         // the user confirmed the name: an existing file is replaced
    numberedIfTaken  // an automatic name: "name(2).wav", "name(3).wav" … when taken
  };
  struct Saved {
    std::filesystem::path path;  // where the file was saved
    std::string error;           // why it was not; empty on success
    bool ok() const { return error.empty(); }
  };
  // Writes the sound file under a temporary name beside `target` and moves
  // it into place once complete; nothing is left behind on failure. `link` is
  // ::link but for tests (see platform::nameWithoutReplacing).
  Saved saveAs(const std::filesystem::path& target, Naming naming, platform::LinkCall link = ::link) const;

 private:
  void fail(const std::string& what, int error);

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::string error_;
};

}  // namespace vemora
