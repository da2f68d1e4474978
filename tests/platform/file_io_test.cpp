#include "platform/file_io.h"

#include <gtest/gtest.h>

#include <string>

namespace vemora::platform {
namespace {

std::string repeated(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// A temporary name made from a chosen one keeps within NAME_MAX (255 bytes)
// and never ends inside a UTF-8 character.
TEST(FileNameStartWithin, KeepsRoomForTheRestAndCutsBetweenCharacters) {
  const std::string chinese = repeated("语", 83) + "ab.wav";  // 255 bytes
  const std::string emoji = repeated("x", 250) + "\xF0\x9F\x98\x80" + "y";  // 255 bytes
  struct Case {
    const char* name;
    std::string fileName;
    std::size_t otherBytes;
    std::string expected;
  } cases[] = {
      {"fits", "short.wav", 24, "short.wav"},
      {"exactly the limit", repeated("a", 255), 0, repeated("a", 255)},
      {"ascii cut", repeated("a", 255), 24, repeated("a", 231)},
      {"cut on a boundary", chinese, 24, repeated("语", 77)},
      {"cut after a first byte", chinese, 25, repeated("语", 76)},
      {"cut after a second byte", chinese, 26, repeated("语", 76)},
      {"four-byte character", emoji, 3, repeated("x", 250)},
      {"no room at all", "name.wav", 255, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LE(c.fileName.size(), 255u);
    EXPECT_EQ(std::string(fileNameStartWithin(c.fileName, c.otherBytes)), c.expected);
  }
}

}  // namespace
}  // namespace vemora::platform
