#pragma once
// Runs the built vemora-say as a child process, feeding standard input and
// collecting standard output, standard error and how it ended.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vemora::testing {

struct SayResult {
  int exitStatus = -1;    // -1 when ended by a signal
  int signal = 0;         // the signal that ended it, 0 when it exited
  bool timedOut = false;  // killed because it outlived the limit given to Finish
  std::string out;
  std::string err;
};

class SayProcess {
 public:
  // Starts vemora-say with `arguments`; `environment` entries are added to
  // (or replace those of) the test's own environment.
  explicit SayProcess(const std::vector<std::string>& arguments, std::string input = {},
                      const std::map<std::string, std::string>& environment = {});
  ~SayProcess();
  SayProcess(const SayProcess&) = delete;
  SayProcess& operator=(const SayProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Feeds the input, reads both outputs to their end and waits for the exit;
  // after `limit` the process is killed and the result says so.
  SayResult Finish(std::chrono::milliseconds limit = std::chrono::hours(1));

 private:
  pid_t pid_ = -1;
  int inFd_ = -1, outFd_ = -1, errFd_ = -1;
  std::string input_;
};

inline SayResult RunSay(const std::vector<std::string>& arguments, std::string input = {},
                        const std::map<std::string, std::string>& environment = {}) {
  return SayProcess(arguments, std::move(input), environment).Finish();
}

}  // namespace vemora::testing
