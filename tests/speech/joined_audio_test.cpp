// Saving the joined audio: automatic names on file systems with and without
// hard links (link() made to fail as vfat and exFAT fail it), and a chosen
// name as long as a file name may be.
#include "speech/joined_audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "speech/wav.h"
#include "support/file_bytes.h"
#include "support/temp_dir.h"

namespace vemora {
namespace {
namespace fs = std::filesystem;

int linkNotSupported(const char*, const char*) {
  errno = EPERM;  // what vfat and exFAT answer
  return -1;
}

int linkFailsWithIoError(const char*, const char*) {
  errno = EIO;
  return -1;
}

std::vector<std::byte> pcm(std::size_t bytes, unsigned char value) {
  return std::vector<std::byte>(bytes, static_cast<std::byte>(value));
}

std::string wavOf(const std::vector<std::byte>& audio) {
  const std::vector<std::byte> image = ToWav(audio);
  return std::string(reinterpret_cast<const char*>(image.data()), image.size());
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class JoinedAudioTest : public ::testing::Test {
 protected:
  testing::TempDir dir_;
  const fs::path work_ = dir_ / "缓存";
  const fs::path audio_ = dir_ / "音频";
};

struct NamingCase {
  const char* name;
  platform::LinkCall link;
  std::vector<std::string> taken;  // names already in the folder
  const char* expected;            // where the speech is saved; "" when it is not
};
void PrintTo(const NamingCase& c, std::ostream* os) { *os << c.name; }

class AutomaticNameTest : public JoinedAudioTest, public ::testing::WithParamInterface<NamingCase> {};

TEST_P(AutomaticNameTest, TakesTheFirstFreeNameAndKeepsEveryOtherFile) {
  const NamingCase& c = GetParam();
  fs::create_directories(audio_);
  for (const std::string& name : c.taken) std::ofstream(audio_ / name) << "earlier " << name;

  JoinedAudio joined(work_);
  const std::vector<std::byte> speech = pcm(1000, 7);
  joined.append(speech);
  const JoinedAudio::Saved saved = joined.saveAs(audio_ / "9时48分13秒.wav", JoinedAudio::Naming::numberedIfTaken, c.link);

  std::vector<std::string> expectedNames = c.taken;
  if (*c.expected) {
    ASSERT_TRUE(saved.ok()) << saved.error;
    EXPECT_EQ(saved.path, audio_ / c.expected);
    EXPECT_EQ(testing::readFile(saved.path), wavOf(speech));
    expectedNames.push_back(c.expected);
  } else {
    EXPECT_FALSE(saved.ok());
    EXPECT_NE(saved.error.find(std::error_code(EIO, std::system_category()).message()), std::string::npos)
        << saved.error;
  }
  for (const std::string& name : c.taken) EXPECT_EQ(testing::readFile(audio_ / name), "earlier " + name);
  // Nothing else is left in the folder: no temporary file either.
  std::sort(expectedNames.begin(), expectedNames.end());
  EXPECT_EQ(namesIn(audio_), expectedNames);
}

const std::vector<std::string> kNothingTaken;
const std::vector<std::string> kFirstTaken = {"9时48分13秒.wav"};
const std::vector<std::string> kTwoTaken = {"9时48分13秒.wav", "9时48分13秒(2).wav"};

INSTANTIATE_TEST_SUITE_P(
    JoinedAudio, AutomaticNameTest,
    ::testing::Values(NamingCase{"HardLinksFree", ::link, kNothingTaken, "9时48分13秒.wav"},
                      NamingCase{"HardLinksTwoTaken", ::link, kTwoTaken, "9时48分13秒(3).wav"},
                      NamingCase{"NoHardLinksFree", linkNotSupported, kNothingTaken, "9时48分13秒.wav"},
                      NamingCase{"NoHardLinksFirstTaken", linkNotSupported, kFirstTaken, "9时48分13秒(2).wav"},
                      NamingCase{"NoHardLinksTwoTaken", linkNotSupported, kTwoTaken, "9时48分13秒(3).wav"},
                      // Only a file system without hard links is worked around;
                      // any other failure is reported.
                      NamingCase{"LinkFailsOtherwise", linkFailsWithIoError, kFirstTaken, ""}),
    [](const ::testing::TestParamInfo<NamingCase>& namingCase) { return std::string(namingCase.param.name); });

// A chosen name may use all of NAME_MAX (255 bytes); the temporary name made
// from it must still be a valid name.
TEST_F(JoinedAudioTest, AChosenNameOfTheLongestLengthIsSaved) {
  std::string name;
  for (int i = 0; i < 83; ++i) name += "语";  // 3 bytes each
  name += "ab.wav";
  ASSERT_EQ(name.size(), 255u);
  fs::create_directories(audio_);

  for (const JoinedAudio::Naming naming : {JoinedAudio::Naming::replace, JoinedAudio::Naming::numberedIfTaken}) {
    SCOPED_TRACE(naming == JoinedAudio::Naming::replace ? "replace" : "numbered");
    fs::remove(audio_ / name);
    JoinedAudio joined(work_);
    const std::vector<std::byte> speech = pcm(600, 3);
    joined.append(speech);
    const JoinedAudio::Saved saved = joined.saveAs(audio_ / name, naming);
    ASSERT_TRUE(saved.ok()) << saved.error;
    EXPECT_EQ(saved.path, audio_ / name);
    EXPECT_EQ(testing::readFile(audio_ / name), wavOf(speech));
    EXPECT_EQ(namesIn(audio_), std::vector<std::string>{name});
  }
}

}  // namespace
}  // namespace vemora
