#include "app/say/sound_file_output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "app/say/partial_output.h"
#include "app/say/say_error.h"
#include "modules/speech/include/vemora_speech_voices.h"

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
    if (!speech::equal_ignoring_case(known.extension, extension)) continue;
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

SoundFileOutput::SoundFileOutput(fs::path target) : target_(std::move(target)) {
  const int format = SoundFileFormatFor(target_);
  if (std::error_code ec; fs::is_directory(target_, ec)) {
    throw SayError("the output " + quoted(target_) + " is a folder");
  }
  const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + target_.filename().string() + ".XXXXXX.part")).string();
  constexpr int kSuffixLength = 5;  // ".part"
  descriptor_ = ::mkstemps(pattern.data(), kSuffixLength);
  if (descriptor_ < 0) {
    throw SayError("cannot write into the folder " + quoted(folder) + " of the output " + quoted(target_) + ": " +
                   systemError());
  }
  temporaryPath_ = pattern;
  SetPartialOutput(temporaryPath_);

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

void SoundFileOutput::Commit() {
  // Encoders such as Vorbis flush their last pages here, so its result counts.
  const int closeError = sf_close(file_.release());
  if (closeError != 0) {
    throw SayError("cannot finish the output " + quoted(target_) + ": " + sf_error_number(closeError));
  }
  // mkstemps made the file private; give it the mode a new file would get.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(descriptor_, 0666 & ~mask) != 0 || ::fsync(descriptor_) != 0) {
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
