// The progress line's time left, with a clock of the test's own.
#include "app/say/progress_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace vemora::say {
namespace {
using namespace std::chrono_literals;

// Three sentences of ten characters each, and blanks that take no time.
const std::vector<std::string> kSentences = {"一二三四五六七八九十", "\n一二三四五六七八九十 ", "一二三四五六七八九十"};
constexpr std::uint64_t kSecond = 32000;

TEST(ProgressLineTest, TimeLeftToFinishFollowsTheTimeTakenSoFar) {
  std::chrono::steady_clock::time_point now{};
  ProgressLine line(kSentences, TimeLeft::toFinish, [&] { return now; });
  EXPECT_EQ(line.Text(), "[0/3] sentences");
  now += 2s;
  line.Advance(5 * kSecond);
  EXPECT_EQ(line.Text(), "[1/3] sentences, 0:04 left") << "20 characters at 0.2 s each";
  now += 1s;
  line.Advance(5 * kSecond);
  EXPECT_EQ(line.Text(), "[2/3] sentences, 0:02 left") << "10 characters at 0.15 s each, rounded";
  line.Advance(kSecond);
  EXPECT_EQ(line.Text(), "[3/3] sentences, 0:00 left");
}

TEST(ProgressLineTest, TimeLeftToHearFollowsTheAudioEachCharacterTook) {
  std::chrono::steady_clock::time_point now{};
  ProgressLine line(kSentences, TimeLeft::toHear, [&] { return now; });
  now += 100s;  // the clock plays no part
  line.Advance(3 * kSecond);
  EXPECT_EQ(line.Text(), "[1/3] sentences, 0:06 left");
  line.Advance(kSecond);
  EXPECT_EQ(line.Text(), "[2/3] sentences, 0:02 left");
}

TEST(ProgressLineTest, ProgressTextShowsHoursForLongTexts) {
  EXPECT_EQ(ProgressText(12, 340, 7 * 3600 + 12 * 60), "[12/340] sentences, 7:12:00 left");
  EXPECT_EQ(ProgressText(0, 340, std::nullopt), "[0/340] sentences");
}

}  // namespace
}  // namespace vemora::say
