// The one reading of the library's parameter texts (login and session):
// blanks around keys and values count for nothing, pairs without "=" are
// skipped, and the last of a repeated key wins.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parameter_text.h"

namespace vemora::speech {
namespace {

struct ValueCase {
  std::string_view text;
  std::optional<std::string_view> value;  // of the key "processes"
};

TEST(ParameterText, ValueOfAKey) {
  const std::vector<ValueCase> cases = {
      {"appid=x,processes=2", "2"},
      {"appid=x, processes = 2", "2"},
      {"processes=\t2\r\n,appid=x", "2"},
      {" processes=2 ", "2"},
      {"processes=1,processes=2", "2"},
      {"processes=2,processes", "2"},  // a pair without "=" changes nothing
      {"processes=", ""},
      {"processes=  ", ""},
      {"processes=a=b", "a=b"},
      {"processes= my  words ", "my  words"},  // blanks inside stay
      {"appid=x,,processes=2,", "2"},
      {"", std::nullopt},
      {"processes", std::nullopt},
      {"process=2,processesx=3,x processes=4", std::nullopt},
      {"appid=processes", std::nullopt},
  };
  for (const ValueCase& c : cases) EXPECT_EQ(parameterValue(c.text, "processes"), c.value) << '"' << c.text << '"';
}

TEST(ParameterText, EveryPairInOrderTrimmed) {
  std::vector<std::pair<std::string, std::string>> pairs;
  forEachParameter(" a = 1 ,b,=,c=\t,a=2", [&](std::string_view key, std::string_view value) {
    pairs.emplace_back(key, value);
  });
  EXPECT_EQ(pairs, (std::vector<std::pair<std::string, std::string>>{{"a", "1"}, {"", ""}, {"c", ""}, {"a", "2"}}));
}

}  // namespace
}  // namespace vemora::speech
