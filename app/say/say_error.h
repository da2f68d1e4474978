#pragma once
// The one way a failure leaves the speaker's pieces: main() prints the
// message and exits with the status.

#include <stdexcept>
#include <string>
#include <string_view>

namespace vemora::say {

inline constexpr std::string_view kProgramName = "vemora-say";

inline constexpr int kExitFailure = 1;  // the work could not be done
inline constexpr int kExitUsage = 2;    // the command line is wrong

class SayError : public std::runtime_error {
 public:
  SayError(const std::string& message, int exitStatus = kExitFailure)
      : std::runtime_error(message), exitStatus_(exitStatus) {}
  int exitStatus() const { return exitStatus_; }

 private:
  int exitStatus_;
};

}  // namespace vemora::say
