#include "speech/text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "speech/text_file_decoder.h"

namespace vemora {
namespace {

TextFile refused(TextFile::Problem problem, std::string detail = {}) {
  TextFile file;
  file.problem = problem;
  file.detail = std::move(detail);
  return file;
}

}  // namespace

TextFile ReadTextFile(const std::filesystem::path& path, std::uintmax_t limit) {
  // Non-blocking, so a named pipe dropped by mistake cannot hold the caller.
  const platform::ScopedFd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)};
  if (file.fd < 0) return refused(TextFile::Problem::cannotRead, std::strerror(errno));
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return refused(TextFile::Problem::cannotRead, std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return refused(TextFile::Problem::cannotRead, "not a regular file");
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return refused(TextFile::Problem::tooLarge);

  // Read to the end, however the size changes meanwhile, but never past the limit.
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  switch (platform::readToEnd(file.fd, bytes, limit)) {
    case platform::ReadToEnd::complete:
      break;
    case platform::ReadToEnd::overLimit:
      return refused(TextFile::Problem::tooLarge);
    case platform::ReadToEnd::failed:
      return refused(TextFile::Problem::cannotRead, std::strerror(errno));
  }
  if (LooksBinary(bytes)) return refused(TextFile::Problem::binary);

  DecodedText decoded = DecodeText(bytes);
  TextFile text;
  text.encoding = decoded.encoding;
  if (!decoded.ok()) {
    text.problem = TextFile::Problem::undecodable;
    text.detail = decoded.error->message;
    text.badOffset = decoded.error->offset;
    return text;
  }
  text.utf8 = std::move(decoded.utf8);
  return text;
}

}  // namespace vemora
