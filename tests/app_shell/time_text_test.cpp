#include <gtest/gtest.h>

#include "app/time_text.h"

namespace vemora {
namespace {

TEST(TimeToText, WritesTheTimeDownToItsLastNonZeroPart) {
  struct Case {
    DateTime time;
    const char* text;
  };
  const Case cases[] = {
      {{2017, 11, 22, 9, 48, 13}, "2017年11月22日9时48分13秒"}, {{2017, 11, 22, 10, 5, 0}, "2017年11月22日10时5分"},
      {{2017, 11, 22, 10, 0, 0}, "2017年11月22日10时"},         {{2017, 11, 22, 0, 0, 0}, "2017年11月22日"},
      {{2017, 11, 22, 0, 0, 7}, "2017年11月22日0时0分7秒"},     {{2017, 11, 22, 0, 5, 0}, "2017年11月22日0时5分"},
      {{2017, 3, 5, 7, 5, 9}, "2017年3月5日7时5分9秒"},         {{2000, 1, 1, 23, 59, 59}, "2000年1月1日23时59分59秒"},
  };
  for (const Case& c : cases) EXPECT_EQ(TimeToText(c.time), c.text);
}

TEST(TimeToText, WithoutATimeUsesTheCurrentLocalTime) {
  // Retry across a second boundary rather than assume where in the second we are.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DateTime before = LocalNow();
    const std::string text = TimeToText();
    const DateTime after = LocalNow();
    if (before.second == after.second && before.minute == after.minute) {
      EXPECT_EQ(text, TimeToText(before));
      return;
    }
  }
  FAIL() << "the clock moved on every attempt";
}

}  // namespace
}  // namespace vemora
