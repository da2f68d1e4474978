#pragma once
// Reading back what vemora-say wrote, with libsndfile as the independent
// reader, and listing a folder.

#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemora::testing {

struct SoundFile {
  SF_INFO info{};
  std::vector<short> samples;
  int peak = 0;
};

inline SoundFile readSound(const std::filesystem::path& path) {
  SoundFile sound;
  std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(sf_open(path.c_str(), SFM_READ, &sound.info), sf_close);
  if (!file) throw std::runtime_error("libsndfile cannot read " + path.string() + ": " + sf_strerror(nullptr));
  sound.samples.resize(static_cast<std::size_t>(sound.info.frames * sound.info.channels));
  sound.samples.resize(static_cast<std::size_t>(
      sf_read_short(file.get(), sound.samples.data(), static_cast<sf_count_t>(sound.samples.size()))));
  for (short s : sound.samples) sound.peak = std::max(sound.peak, std::abs(static_cast<int>(s)));
  return sound;
}

// The sample values in the order they first appear, each run counted once:
// the speech stand-in fills sentence N's audio with the value N.
inline std::vector<int> sampleRuns(const std::vector<short>& samples) {
  std::vector<int> runs;
  for (short s : samples)
    if (runs.empty() || runs.back() != s) runs.push_back(s);
  return runs;
}

inline std::vector<std::string> entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace vemora::testing
