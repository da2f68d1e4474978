#include "app/say/sound_file_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "app/say/partial_output.h"
#include "app/say/say_error.h"
#include "platform/file_io.h"
#include "speech/ascii.h"
#include "speech/wav.h"

namespace vemora::say {
namespace fs = std::filesystem;

namespace {

constexpr int kSampleRate = 16000;

SF_INFO speechInfo(int format) {
  SF_INFO info{};
  info.samplerate = kSampleRate;
  info.channels = 1;
  info.format = format;
  return info;
}

std::string quoted(const fs::path& path) { return "\"" + path.string() + "\""; }

std::string systemError() { return std::strerror(errno); }

bool isWav(int format) { return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV; }

bool writeAt(int fd, std::span<const std::byte> bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

bool readAt(int fd, std::span<std::byte> bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t n = ::pread(fd, bytes.data(), bytes.size(), offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
    offset += n;
  }
  return true;
}

// Moves the `length` bytes at `from` to the later offset `to` in the same
// file, last piece first, so no byte is overwritten before it is copied.
bool moveLater(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t length) {
  constexpr std::uint64_t kPiece = std::uint64_t{16} << 20;
  std::vector<std::byte> buffer(static_cast<std::size_t>(std::min(length, kPiece)));
  for (std::uint64_t left = length; left > 0;) {
    const std::uint64_t size = std::min(left, kPiece);
    left -= size;
    const std::span<std::byte> piece(buffer.data(), static_cast<std::size_t>(size));
    if (!readAt(fd, piece, static_cast<off_t>(from + left)) || !writeAt(fd, piece, static_cast<off_t>(to + left))) {
      return false;
    }
  }
  return true;
}

}  // namespace

int SoundFileFormatFor(const fs::path& target) {
  const std::string extension = target.extension().string();
  struct Known {
    std::string_view extension;
    int format;
  };
  static constexpr Known kKnown[] = {
      {"", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {".wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16},
      {".flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
      {".ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
      {".mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
  };
  for (const Known& known : kKnown) {
    if (!equalIgnoringAsciiCase(known.extension, extension)) continue;
    SF_INFO info = speechInfo(known.format);
    if (!sf_format_check(&info)) {
      throw SayError("this libsndfile cannot write " + extension + " files (" + quoted(target) + ")");
    }
    return known.format;
  }
  throw SayError(
      "unknown output file type \"" + extension + "\" of " + quoted(target) + ": use .wav, .flac, .ogg or .mp3",
      kExitUsage);
}

SoundFileOutput::SoundFileOutput(fs::path target, std::uint64_t plainWavMostBytes)
    : target_(std::move(target)), plainWavMostBytes_(plainWavMostBytes) {
  const int format = SoundFileFormatFor(target_);
  if (std::error_code ec; fs::is_directory(target_, ec)) {
    throw SayError("the output " + quoted(target_) + " is a folder");
  }
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  // A name that uses all of NAME_MAX is cut for the temporary name.
  const std::string mark = ".XXXXXX.part";
  const std::string name = target_.filename().string();
  std::string pattern =
      (folder / ("." + std::string(platform::fileNameStartWithin(name, 1 + mark.size())) + mark)).string();
  constexpr int kSuffixLength = 5;  // ".part"
  descriptor_ = ::mkstemps(pattern.data(), kSuffixLength);
  if (descriptor_ < 0) {
    throw SayError("cannot write into the folder " + quoted(folder) + " of the output " + quoted(target_) + ": " +
                   systemError());
  }
  temporaryPath_ = pattern;
  SetPartialOutput(temporaryPath_);

  if (isWav(format)) {
    // Our own header, written field by field: the plain 44 bytes while the
    // sizes fit, RF64 once they outgrow 32 bits (see FinishWav).
    wavDataBytes_ = 0;
    if (!writeAt(descriptor_, WavHeader(0), 0)) {
      const std::string why = systemError();
      Discard();
      throw SayError("cannot start the output " + quoted(target_) + ": " + why);
    }
    return;
  }
  SF_INFO info = speechInfo(format);
  file_.reset(sf_open_fd(descriptor_, SFM_WRITE, &info, SF_FALSE));
  if (!file_) {
    const std::string why = sf_strerror(nullptr);
    Discard();
    throw SayError("cannot start the output " + quoted(target_) + ": " + why);
  }
}

SoundFileOutput::~SoundFileOutput() {
  if (!committed_) Discard();
}

void SoundFileOutput::Write(std::span<const std::byte> pcm) {
  if (wavDataBytes_) {
    // The audio is little-endian 16-bit PCM already, as WAV stores it.
    if (!writeAt(descriptor_, pcm, static_cast<off_t>(kWavHeaderSize + *wavDataBytes_))) {
      throw SayError("cannot write the output " + quoted(target_) + ": " + systemError());
    }
    *wavDataBytes_ += pcm.size();
    return;
  }
  const std::size_t count = pcm.size() / 2;
  samples_.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto low = static_cast<unsigned>(pcm[2 * i]);
    const auto high = static_cast<unsigned>(pcm[2 * i + 1]);
    samples_[i] = static_cast<short>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  const auto written = sf_write_short(file_.get(), samples_.data(), static_cast<sf_count_t>(count));
  if (written != static_cast<sf_count_t>(count)) {
    throw SayError("cannot write the output " + quoted(target_) + ": " + sf_strerror(file_.get()));
  }
}

void SoundFileOutput::FinishWav() {
  const std::uint64_t dataBytes = *wavDataBytes_;
  const std::vector<std::byte> header = dataBytes > plainWavMostBytes_ ? Rf64Header(dataBytes) : WavHeader(dataBytes);
  // Past 4 GiB the longer RF64 header needs room before the audio: the audio
  // moves up once, here, so every file under the limit keeps the plain header.
  if (header.size() > kWavHeaderSize && !moveLater(descriptor_, kWavHeaderSize, header.size(), dataBytes)) {
    throw SayError("cannot finish the output " + quoted(target_) + ": " + systemError());
  }
  if (!writeAt(descriptor_, header, 0)) {
    throw SayError("cannot finish the output " + quoted(target_) + ": " + systemError());
  }
}

void SoundFileOutput::Commit() {
  if (wavDataBytes_) {
    FinishWav();
  } else if (const int closeError = sf_close(file_.release()); closeError != 0) {
    // Encoders such as Vorbis flush their last pages here, so its result counts.
    throw SayError("cannot finish the output " + quoted(target_) + ": " + sf_error_number(closeError));
  }
  // mkstemps made the file private; give it the mode a new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // No fsync: the rename already keeps readers from a half-written file, and
  // waiting for the disk cost more than the whole synthesis of a short
  // sentence (about 8 ms of 27 here). Like other tools that write sound
  // files, a finished file is left to the system's writeback.
  if (::fchmod(descriptor_, 0666 & ~mask) != 0) {
    throw SayError("cannot finish the output " + quoted(target_) + ": " + systemError());
  }
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) throw SayError("cannot finish the output " + quoted(target_) + ": " + systemError());
  if (::rename(temporaryPath_.c_str(), target_.c_str()) != 0) {
    throw SayError("cannot put the output in place as " + quoted(target_) + ": " + systemError());
  }
  ClearPartialOutput();
  committed_ = true;
}

void SoundFileOutput::Discard() {
  file_.reset();
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  ClearPartialOutput();
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
}

}  // namespace vemora::say
