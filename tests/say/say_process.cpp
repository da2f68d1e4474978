#include "say_process.h"

namespace vemora::testing {

SayProcess::SayProcess(const std::vector<std::string>& arguments, std::string input,
                       const std::map<std::string, std::string>& environment)
    : ChildProcess(VEMORA_SAY, arguments, environment, std::move(input)) {}

}  // namespace vemora::testing
