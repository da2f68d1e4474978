#pragma once
// sd_vemora run as Speech Dispatcher runs it: a child process whose standard
// input and output are pipes to the test, its replies and events read line
// by line with a bound. One thread uses an object.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vemora::testing {

class ModuleProcess {
 public:
  // Starts `program` with `arguments`; `environment` entries are added to
  // (or replace those of) the test's own. Standard error goes to `errFile`.
  ModuleProcess(const std::string& program, const std::vector<std::string>& arguments,
                const std::map<std::string, std::string>& environment, const std::string& errFile);
  // Kills the module when it has not ended.
  ~ModuleProcess();
  ModuleProcess(const ModuleProcess&) = delete;
  ModuleProcess& operator=(const ModuleProcess&) = delete;

  void send(const std::string& text);
  // The next line without its "\n", or nullopt at the end or after `bound`.
  std::optional<std::string> readLine(std::chrono::milliseconds bound = std::chrono::seconds(60));
  // Lines up to and including the first that starts with a three-digit code
  // and a blank (the end of a reply or an event), or what came before the
  // end or the bound.
  std::vector<std::string> readReply(std::chrono::milliseconds bound = std::chrono::seconds(60));
  // Closes the module's standard input.
  void closeInput();
  // The exit status, -(signal), or nullopt when it has not ended within `bound`.
  std::optional<int> wait(std::chrono::milliseconds bound = std::chrono::seconds(60));

 private:
  pid_t pid_ = -1;
  int inFd_ = -1;
  int outFd_ = -1;
  std::string buffer_;
  bool ended_ = false;
  int status_ = 0;
};

// Whether `line` ends a reply or an event ("200 OK ...", "705 AUDIO").
bool endsReply(const std::string& line);

}  // namespace vemora::testing
