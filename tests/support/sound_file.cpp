#include "support/sound_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace vemora::testing {
namespace {

struct CloseSound {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundHandle = std::unique_ptr<SNDFILE, CloseSound>;

SoundFile readAll(SNDFILE* opened, const SF_INFO& info, const std::string& name) {
  const SoundHandle file(opened);
  if (!file) throw std::runtime_error("libsndfile cannot read " + name + ": " + sf_strerror(nullptr));
  SoundFile sound;
  sound.info = info;
  sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
  sound.samples.resize(static_cast<std::size_t>(
      sf_read_short(file.get(), sound.samples.data(), static_cast<sf_count_t>(sound.samples.size()))));
  for (short s : sound.samples) sound.peak = std::max(sound.peak, std::abs(static_cast<int>(s)));
  return sound;
}

// libsndfile reading straight from the image.
class ImageReader {
 public:
  explicit ImageReader(std::span<const std::byte> image) : image_(image) {}

  SNDFILE* open(SF_INFO& info) {
    io_.get_filelen = [](void* self) { return static_cast<sf_count_t>(cast(self)->image_.size()); };
    io_.seek = [](sf_count_t offset, int whence, void* self) {
      ImageReader* r = cast(self);
      const sf_count_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? r->position_
                                                   : static_cast<sf_count_t>(r->image_.size());
      r->position_ = std::clamp<sf_count_t>(base + offset, 0, static_cast<sf_count_t>(r->image_.size()));
      return r->position_;
    };
    io_.read = [](void* out, sf_count_t count, void* self) {
      ImageReader* r = cast(self);
      const sf_count_t n =
          std::max<sf_count_t>(0, std::min(count, static_cast<sf_count_t>(r->image_.size()) - r->position_));
      if (n > 0) std::memcpy(out, r->image_.data() + r->position_, static_cast<std::size_t>(n));
      r->position_ += n;
      return n;
    };
    io_.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io_.tell = [](void* self) { return cast(self)->position_; };
    return sf_open_virtual(&io_, SFM_READ, &info, this);
  }

 private:
  static ImageReader* cast(void* self) { return static_cast<ImageReader*>(self); }

  std::span<const std::byte> image_;
  sf_count_t position_ = 0;
  SF_VIRTUAL_IO io_{};
};

}  // namespace

SoundFile readSound(const std::filesystem::path& path) {
  SF_INFO info{};
  return readAll(sf_open(path.c_str(), SFM_READ, &info), info, path.string());
}

SoundFile readSoundImage(std::span<const std::byte> image) {
  ImageReader reader(image);
  SF_INFO info{};
  SNDFILE* file = reader.open(info);
  return readAll(file, info, "the image in memory");
}

std::vector<int> sampleRuns(const std::vector<short>& samples) {
  std::vector<int> runs;
  for (short s : samples)
    if (runs.empty() || runs.back() != s) runs.push_back(s);
  return runs;
}

}  // namespace vemora::testing
