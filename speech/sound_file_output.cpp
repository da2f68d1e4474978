#include "speech/sound_file_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>

#include "platform/file_io.h"
#include "text/ascii.h"
#include "speech/wav.h"

namespace vemora {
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

// Moves the `length` bytes at `from` to the later offset `to` in the same
// file, last piece first, so no byte is overwritten before it is copied.
bool moveLater(int fd, std::uint64_t from, std::uint64_t to, std::uint64_t length) {
  constexpr std::uint64_t kPiece = std::uint64_t{16} << 20;
  std::vector<std::byte> buffer(static_cast<std::size_t>(std::min(length, kPiece)));
  for (std::uint64_t left = length; left > 0;) {
    const std::uint64_t size = std::min(left, kPiece);
    left -= size;
    const std::span<std::byte> piece(buffer.data(), static_cast<std::size_t>(size));
    if (!platform::readAllAt(fd, piece, static_cast<off_t>(from + left)) ||
        !platform::writeAllAt(fd, piece, static_cast<off_t>(to + left))) {
      return false;
    }
  }
  return true;
}

constexpr int kMostNumberedNames = 9999;

}  // namespace

fs::path NumberedName(const fs::path& target, int n) {
  if (n <= 1) return target;
  fs::path result = target;
  result.replace_filename(target.stem().string() + "(" + std::to_string(n) + ")" + target.extension().string());
  return result;
}

std::string_view SoundFormatExtension(SoundFormat format) {
  for (const SoundFormatName& known : kSoundFormats) {
    if (known.format == format) return known.extension;
  }
  return ".wav";
}

std::optional<SoundFormat> SoundFormatOf(const fs::path& target) {
  const std::string extension = target.extension().string();
  if (extension.empty()) return SoundFormat::wav;
  for (const SoundFormatName& known : kSoundFormats) {
    if (equalIgnoringAsciiCase(known.extension, extension)) return known.format;
  }
  return std::nullopt;
}

int SoundFileFormatFor(const fs::path& target) {
  const std::optional<SoundFormat> format = SoundFormatOf(target);
  const std::string extension = target.extension().string();
  if (!format) {
    throw SoundFileError(
        SoundFileError::Kind::unknownType,
        "unknown output file type \"" + extension + "\" of " + quoted(target) + ": use .wav, .flac, .ogg or .mp3",
        "unknown file type \"" + extension + "\"");
  }
  int sndfileFormat = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  switch (*format) {
    case SoundFormat::wav:
      break;
    case SoundFormat::flac:
      sndfileFormat = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
      break;
    case SoundFormat::ogg:
      sndfileFormat = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
      break;
    case SoundFormat::mp3:
      sndfileFormat = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;
      break;
  }
  SF_INFO info = speechInfo(sndfileFormat);
  if (!sf_format_check(&info)) {
    throw SoundFileError(SoundFileError::Kind::failed,
                         "this libsndfile cannot write " + extension + " files (" + quoted(target) + ")",
                         "this libsndfile cannot write " + extension + " files");
  }
  return sndfileFormat;
}

void SoundFileOutput::fail(const std::string& doing, const std::string& reason) const {
  throw SoundFileError(SoundFileError::Kind::failed, doing + " " + quoted(target_) + ": " + reason, reason);
}

SoundFileOutput::SoundFileOutput(fs::path target, Options options)
    : target_(std::move(target)), options_(std::move(options)) {
  const int format = SoundFileFormatFor(target_);
  if (std::error_code ec; fs::is_directory(target_, ec)) {
    throw SoundFileError(SoundFileError::Kind::failed, "the output " + quoted(target_) + " is a folder",
                         "it is a folder");
  }
  const platform::TemporaryFile temporary = platform::makeTemporaryBeside(target_);
  if (temporary.fd < 0) {
    const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
    const std::string why = systemError();
    throw SoundFileError(
        SoundFileError::Kind::failed,
        "cannot write into the folder " + quoted(folder) + " of the output " + quoted(target_) + ": " + why,
        folder.string() + ": " + why);
  }
  descriptor_ = temporary.fd;
  temporaryPath_ = temporary.path;
  if (options_.temporaryFile) options_.temporaryFile(temporaryPath_);

  if (isWav(format)) {
    // Our own header, written field by field: the plain 44 bytes while the
    // sizes fit, RF64 once they outgrow 32 bits (see FinishWav).
    wavDataBytes_ = 0;
    if (!platform::writeAllAt(descriptor_, WavHeader(0), 0)) {
      const std::string why = systemError();
      Discard();
      fail("cannot start the output", why);
    }
    return;
  }
  SF_INFO info = speechInfo(format);
  file_.reset(sf_open_fd(descriptor_, SFM_WRITE, &info, SF_FALSE));
  if (!file_) {
    const std::string why = sf_strerror(nullptr);
    Discard();
    fail("cannot start the output", why);
  }
}

SoundFileOutput::~SoundFileOutput() {
  if (!committed_) Discard();
}

void SoundFileOutput::Write(std::span<const std::byte> pcm) {
  if (wavDataBytes_) {
    // The audio is little-endian 16-bit PCM already, as WAV stores it.
    if (!platform::writeAllAt(descriptor_, pcm, static_cast<off_t>(kWavHeaderSize + *wavDataBytes_))) {
      fail("cannot write the output", systemError());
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
  if (written != static_cast<sf_count_t>(count)) fail("cannot write the output", sf_strerror(file_.get()));
}

void SoundFileOutput::FinishWav() {
  const std::uint64_t dataBytes = *wavDataBytes_;
  const std::vector<std::byte> header =
      dataBytes > options_.plainWavMostBytes ? Rf64Header(dataBytes) : WavHeader(dataBytes);
  // Past 4 GiB the longer RF64 header needs room before the audio: the audio
  // moves up once, here, so every file under the limit keeps the plain header.
  if (header.size() > kWavHeaderSize && !moveLater(descriptor_, kWavHeaderSize, header.size(), dataBytes)) {
    fail("cannot finish the output", systemError());
  }
  if (!platform::writeAllAt(descriptor_, header, 0)) fail("cannot finish the output", systemError());
}

fs::path SoundFileOutput::Commit(Naming naming, platform::LinkCall link) {
  // Any failure below leaves nothing behind: the destructor removes the
  // temporary file of an output not committed.
  if (wavDataBytes_) {
    FinishWav();
  } else if (const int closeError = sf_close(file_.release()); closeError != 0) {
    // Encoders such as Vorbis flush their last pages here, so its result counts.
    fail("cannot finish the output", sf_error_number(closeError));
  }
  if (!platform::giveNewFileMode(descriptor_)) fail("cannot finish the output", systemError());
  // Without sync the rename alone keeps readers from a half-written file:
  // waiting for the disk cost more than the whole synthesis of a short
  // sentence (about 8 ms of 27 here), so vemora-say leaves a finished file
  // to the system's writeback as other tools that write sound files do.
  if (options_.sync && ::fsync(descriptor_) != 0) fail("cannot finish the output", systemError());
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) fail("cannot finish the output", systemError());

  fs::path named = target_;
  if (naming == Naming::replace) {
    if (::rename(temporaryPath_.c_str(), target_.c_str()) != 0) {
      fail("cannot put the output in place as", systemError());
    }
  } else {
    // The name is taken only when free, so a file that appears meanwhile is
    // never replaced either.
    const int most = naming == Naming::numberedIfTaken ? kMostNumberedNames : 1;
    int n = 1;
    for (; n <= most; ++n) {
      named = NumberedName(target_, n);
      if (platform::nameWithoutReplacing(temporaryPath_.c_str(), named.c_str(), link)) break;
      if (errno != EEXIST) fail("cannot put the output in place as", systemError());
    }
    if (n > most) {
      errno = EEXIST;
      fail("cannot put the output in place as", systemError());
    }
  }
  if (options_.temporaryFile) options_.temporaryFile({});
  committed_ = true;
  return named;
}

void SoundFileOutput::Discard() {
  file_.reset();
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
  if (options_.temporaryFile) options_.temporaryFile({});
}

}  // namespace vemora
