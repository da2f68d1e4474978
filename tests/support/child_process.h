#pragma once
// A program run as a child process, for the tests and the benchmarks: its
// standard input fed from a string, its standard output read line by line or
// to its end, standard error collected, signals sent, its end awaited with a
// bound. One thread at a time uses an object.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vemora::testing {

// How a child ended, with all it wrote.
struct ChildResult {
  int exitStatus = -1;    // -1 when ended by a signal
  int signal = 0;         // the signal that ended it, 0 when it exited
  bool timedOut = false;  // killed because it outlived the limit given to finish()
  std::string out;
  std::string err;
};

class ChildProcess {
 public:
  // Starts `program` (searched on PATH when it has no slash) with
  // `arguments`; `environment` entries are added to (or replace those of) the
  // test's own environment. With `input`, standard input reads it and then
  // ends; without, the child shares the test's. Signals the test blocks or
  // ignores reach the child as usual.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::map<std::string, std::string>& environment = {},
               std::optional<std::string> input = std::nullopt);
  // Kills the child when it has not ended.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void signal(int number);

  // The next line of standard output, or nullopt at its end or after `bound`.
  std::optional<std::string> readLine(std::chrono::milliseconds bound = std::chrono::seconds(60));

  // The exit status, -(signal) when a signal ended it, or nullopt when it has
  // not ended within `bound`.
  std::optional<int> wait(std::chrono::milliseconds bound = std::chrono::seconds(60));

  // Standard error so far; complete once wait() has seen the end.
  std::string errorText();

  // Reads standard output and standard error to their end and waits for the
  // exit; after `limit` the child is killed and the result says so.
  ChildResult finish(std::chrono::milliseconds limit = std::chrono::hours(1));

 private:
  void ended(int status);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  std::string outBuffer_;
  std::mutex errMutex_;
  std::string err_;  // guarded by errMutex_
  std::thread errReader_;
  std::thread inputWriter_;
  bool ended_ = false;
  int status_ = 0;  // as wait() gives it
  int signal_ = 0;
};

}  // namespace vemora::testing
