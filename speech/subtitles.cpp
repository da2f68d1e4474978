#include "speech/subtitles.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "platform/file_io.h"
#include "text/ascii.h"

namespace vemora {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kSamplesPerMillisecond = 16;
constexpr std::uint64_t kSamplesPerCentisecond = 160;

std::uint64_t rounded(std::uint64_t samples, std::uint64_t unit) { return (samples + unit / 2) / unit; }

// The cue's words on one line: a line break would end an SRT cue early.
std::string oneLine(std::string_view text) {
  std::string line;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      space = !line.empty();
      continue;
    }
    if (space) line += ' ';
    space = false;
    line += c;
  }
  return line;
}

std::string reasonOf(int error) { return std::system_category().message(error); }

}  // namespace

std::string SrtTime(std::uint64_t samples) {
  const std::uint64_t ms = rounded(samples, kSamplesPerMillisecond);
  char text[48];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu,%03llu", static_cast<unsigned long long>(ms / 3600000),
                static_cast<unsigned long long>(ms / 60000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

std::string LrcTime(std::uint64_t samples) {
  const std::uint64_t cs = rounded(samples, kSamplesPerCentisecond);
  char text[48];
  std::snprintf(text, sizeof text, "[%02llu:%02llu.%02llu]", static_cast<unsigned long long>(cs / 6000),
                static_cast<unsigned long long>(cs / 100 % 60), static_cast<unsigned long long>(cs % 100));
  return text;
}

std::string SubtitleText(SubtitleFormat format, std::span<const SpokenCue> cues) {
  std::string out;
  std::uint64_t start = 0;
  int number = 0;
  for (const SpokenCue& cue : cues) {
    const std::uint64_t end = start + cue.samples;
    const std::string line = oneLine(cue.text);
    if (!line.empty() && cue.samples > 0) {
      if (format == SubtitleFormat::srt) {
        out += std::to_string(++number) + "\n" + SrtTime(start) + " --> " + SrtTime(end) + "\n" + line + "\n\n";
      } else if (format == SubtitleFormat::lrc) {
        out += LrcTime(start) + line + "\n";
      }
    }
    start = end;
  }
  // LRC has no end times: an empty line marks where the speech ends.
  if (format == SubtitleFormat::lrc) out += LrcTime(start) + "\n";
  return out;
}

std::optional<SubtitleFormat> SubtitleFormatOf(const fs::path& path) {
  const std::string extension = path.extension().string();
  if (equalIgnoringAsciiCase(extension, ".srt")) return SubtitleFormat::srt;
  if (equalIgnoringAsciiCase(extension, ".lrc")) return SubtitleFormat::lrc;
  return std::nullopt;
}

std::string_view SubtitleExtension(SubtitleFormat format) {
  switch (format) {
    case SubtitleFormat::srt:
      return ".srt";
    case SubtitleFormat::lrc:
      return ".lrc";
    case SubtitleFormat::none:
      break;
  }
  return "";
}

fs::path SubtitlePathBeside(const fs::path& audio, SubtitleFormat format) {
  fs::path path = audio;
  path.replace_extension(SubtitleExtension(format));
  return path;
}

std::string WriteSubtitles(const fs::path& path, SubtitleFormat format, std::span<const SpokenCue> cues) {
  const std::string text = SubtitleText(format, cues);
  const platform::TemporaryFile temporary = platform::makeTemporaryBeside(path);
  if (temporary.fd < 0) {
    const int error = errno;
    return (path.has_parent_path() ? path.parent_path() : fs::path(".")).string() + ": " + reasonOf(error);
  }
  platform::ScopedFd out(temporary.fd);
  auto failWith = [&](int error) {
    ::unlink(temporary.path.c_str());
    return path.string() + ": " + reasonOf(error);
  };
  if (!platform::writeAll(out.fd, std::as_bytes(std::span(text))) || !platform::giveNewFileMode(out.fd)) {
    return failWith(errno);
  }
  const int closed = ::close(out.fd);
  out.fd = -1;
  if (closed != 0 || ::rename(temporary.path.c_str(), path.c_str()) != 0) return failWith(errno);
  return {};
}

}  // namespace vemora
