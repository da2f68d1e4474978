#pragma once
// Reading sound back with libsndfile, the independent reader of what the
// program wrote: from a file or from a file's image in memory.

#include <sndfile.h>

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

namespace vemora::testing {

struct SoundFile {
  SF_INFO info{};
  std::vector<short> samples;  // interleaved
  int peak = 0;                // the largest magnitude
};

// The whole sound; throws, with libsndfile's reason, when it cannot be read.
SoundFile readSound(const std::filesystem::path& path);
SoundFile readSoundImage(std::span<const std::byte> image);

// The sample values in the order they first appear, each run counted once:
// the speech stand-in fills sentence N's audio with the value N.
std::vector<int> sampleRuns(const std::vector<short>& samples);

}  // namespace vemora::testing
