#pragma once
// Runs the built vemora-say as a child process, feeding standard input and
// collecting standard output, standard error and how it ended.

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace vemora::testing {

using SayResult = ChildResult;

class SayProcess : public ChildProcess {
 public:
  // Starts vemora-say with `arguments` and `input` on its standard input;
  // `environment` entries are added to (or replace those of) the test's own.
  explicit SayProcess(const std::vector<std::string>& arguments, std::string input = {},
                      const std::map<std::string, std::string>& environment = {});
};

inline SayResult RunSay(const std::vector<std::string>& arguments, std::string input = {},
                        const std::map<std::string, std::string>& environment = {}) {
  return SayProcess(arguments, std::move(input), environment).finish();
}

}  // namespace vemora::testing
