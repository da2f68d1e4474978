#include "speech/joined_audio.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/app_directories.h"
#include "platform/file_io.h"
#include "speech/sound_file_output.h"

namespace vemora {
namespace fs = std::filesystem;

namespace {

std::string reasonOf(int error) { return std::system_category().message(error); }

}  // namespace

JoinedAudio::JoinedAudio(const fs::path& folder) {
  std::error_code ec;
  if (!platform::makeDirectories(folder, ec)) {
    error_ = folder.string() + ": " + ec.message();
    return;
  }
  fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    // File systems without unnamed files: a named one, unlinked at once.
    std::string pattern = (folder / ".joined-XXXXXX").string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(pattern.c_str());
  }
  if (fd_ < 0) fail(folder.string(), errno);
}

JoinedAudio::~JoinedAudio() {
  if (fd_ >= 0) ::close(fd_);
}

void JoinedAudio::fail(const std::string& what, int error) {
  if (error_.empty()) error_ = what + ": " + reasonOf(error);
}

void JoinedAudio::append(std::span<const std::byte> audio) {
  if (fd_ < 0 || !error_.empty() || audio.empty()) return;
  // Always appended at the end of what is kept, also after a short write.
  if (::lseek(fd_, static_cast<off_t>(size_), SEEK_SET) < 0 || !platform::writeAll(fd_, audio)) {
    fail("joined audio", errno);
    return;
  }
  size_ += audio.size();
}

JoinedAudio::Saved JoinedAudio::saveAs(const fs::path& target, Naming naming, platform::LinkCall link) const {
  Saved saved;
  if (!error_.empty()) {
    saved.error = error_;
    return saved;
  }
  try {
    SoundFileOutput out(target, SoundFileOutput::Options{.sync = true});
    std::vector<std::byte> buffer(1 << 16);
    for (std::uint64_t offset = 0; offset < size_;) {
      const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        saved.error = reasonOf(n < 0 ? errno : EIO);
        return saved;
      }
      out.Write(std::span(buffer).first(static_cast<std::size_t>(n)));
      offset += static_cast<std::uint64_t>(n);
    }
    saved.path = out.Commit(
        naming == Naming::replace ? SoundFileOutput::Naming::replace : SoundFileOutput::Naming::numberedIfTaken, link);
  } catch (const SoundFileError& error) {
    saved.error = error.reason();
  }
  return saved;
}

}  // namespace vemora
