#pragma once
// The application identifier the program logs in to the speech library with.
// It is a setting, not a constant of the code: the environment variable
// VEMORA_APPID, else the identifier the program has always used.
//
// Threads: any thread (reads the environment).

#include <cstdlib>
#include <string>
#include <string_view>

namespace vemora {

inline constexpr std::string_view kDefaultApplicationId = "b83f2e9d";

inline std::string ApplicationId() {
  const char* setting = std::getenv("VEMORA_APPID");
  return setting != nullptr && setting[0] != '\0' ? std::string(setting) : std::string(kDefaultApplicationId);
}

}  // namespace vemora
