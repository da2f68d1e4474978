#include "speech/joined_audio.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "platform/app_directories.h"
#include "platform/file_io.h"
#include "speech/wav.h"

namespace vemora {
namespace fs = std::filesystem;

namespace {

std::string reasonOf(int error) { return std::system_category().message(error); }

// "name.wav" -> "name(n).wav"
fs::path numbered(const fs::path& target, int n) {
  fs::path result = target;
  result.replace_filename(target.stem().string() + "(" + std::to_string(n) + ")" + target.extension().string());
  return result;
}

constexpr int kMostNumberedNames = 9999;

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
  static std::atomic<unsigned> counter{0};
  const std::string mark = "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".part";
  // A chosen name may use all of NAME_MAX; its temporary name is cut to fit.
  const std::string name = target.filename().string();
  const fs::path temporary =
      target.parent_path() / ("." + std::string(platform::fileNameStartWithin(name, 1 + mark.size())) + mark);
  platform::ScopedFd out;
  out.fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out.fd < 0) {
    saved.error = target.parent_path().string() + ": " + reasonOf(errno);
    return saved;
  }
  auto failWith = [&](int error) {
    saved.error = reasonOf(error);
    ::unlink(temporary.c_str());
    return saved;
  };

  const std::vector<std::byte> header = WavHeader(size_);
  if (!platform::writeAll(out.fd, header)) return failWith(errno);
  std::vector<std::byte> buffer(1 << 16);
  for (std::uint64_t offset = 0; offset < size_;) {
    const ssize_t n = ::pread(fd_, buffer.data(), buffer.size(), static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failWith(n < 0 ? errno : EIO);
    if (!platform::writeAll(out.fd, std::span(buffer).first(static_cast<std::size_t>(n)))) return failWith(errno);
    offset += static_cast<std::uint64_t>(n);
  }
  if (::fsync(out.fd) != 0) return failWith(errno);
  const int closed = ::close(out.fd);
  out.fd = -1;
  if (closed != 0) return failWith(errno);

  if (naming == Naming::replace) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) return failWith(errno);
    saved.path = target;
    return saved;
  }
  // The name is taken only when free, so a file that appears meanwhile is
  // never replaced either.
  for (int n = 1; n <= kMostNumberedNames; ++n) {
    const fs::path candidate = n == 1 ? target : numbered(target, n);
    if (platform::nameWithoutReplacing(temporary.c_str(), candidate.c_str(), link)) {
      saved.path = candidate;
      return saved;
    }
    if (errno != EEXIST) return failWith(errno);
  }
  return failWith(EEXIST);
}

}  // namespace vemora
