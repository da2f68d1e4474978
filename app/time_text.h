#pragma once
// The time-stamp text of automatic file names, such as 2017年11月22日9时48分13秒.
// Pure functions; any thread.

#include <optional>
#include <string>

namespace vemora {

struct DateTime {
  int year = 0;
  int month = 0;   // 1-12
  int day = 0;     // 1-31
  int hour = 0;    // 0-23
  int minute = 0;  // 0-59
  int second = 0;  // 0-59
};

// The current local date and time, to the whole second.
DateTime LocalNow();

// Year, month and day with their unit characters, then the time down to its
// last non-zero part (midnight gives the date alone); no leading zeros.
// Without a time, the current local time is used.
std::string TimeToText(std::optional<DateTime> time = std::nullopt);

}  // namespace vemora
