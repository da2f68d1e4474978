#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace vemora::testing {
namespace {

std::array<int, 2> makePipe() {
  std::array<int, 2> fds{};
  if (::pipe2(fds.data(), O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
  return fds;
}

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Appends what `fd` gives to `sink`; false at its end.
bool readSome(int fd, std::string& sink) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      sink.append(buffer, static_cast<std::size_t>(n));
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

std::chrono::milliseconds leftUntil(std::chrono::steady_clock::time_point until) {
  return std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                    until - std::chrono::steady_clock::now()));
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment, std::optional<std::string> input) {
  std::vector<std::string> envStrings;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (!environment.contains(entry.substr(0, entry.find('=')))) envStrings.push_back(entry);
  }
  for (const auto& [name, value] : environment) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  const auto out = makePipe();
  const auto err = makePipe();
  std::array<int, 2> in{-1, -1};
  if (input) in = makePipe();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input) posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int spawned = ::posix_spawnp(&pid_, program.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(out[1]);
  ::close(err[1]);
  outFd_ = out[0];
  errFd_ = err[0];
  int inFd = in[1];
  if (input) ::close(in[0]);
  if (spawned != 0) {
    pid_ = -1;
    closeFd(inFd);
    closeFd(outFd_);
    closeFd(errFd_);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawned));
  }
  // Standard error is drained as it comes, so the child never blocks on it.
  errReader_ = std::thread([this] {
    std::string chunk;
    while (readSome(errFd_, chunk)) {
      const std::lock_guard lock(errMutex_);
      err_ += chunk;
      chunk.clear();
    }
  });
  if (input) {
    // A child that ends before reading all of it must not end the test.
    ::signal(SIGPIPE, SIG_IGN);
    inputWriter_ = std::thread([inFd, text = std::move(*input)]() mutable {
      for (std::size_t written = 0; written < text.size();) {
        const ssize_t n = ::write(inFd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
      }
      closeFd(inFd);
    });
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !ended_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  closeFd(outFd_);
  if (inputWriter_.joinable()) inputWriter_.join();
  if (errReader_.joinable()) errReader_.join();
  closeFd(errFd_);
}

void ChildProcess::signal(int number) {
  if (!ended_) ::kill(pid_, number);
}

void ChildProcess::ended(int status) {
  ended_ = true;
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -signal_;
}

std::optional<std::string> ChildProcess::readLine(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (const auto nl = outBuffer_.find('\n'); nl != std::string::npos) {
      std::string line = outBuffer_.substr(0, nl);
      outBuffer_.erase(0, nl + 1);
      return line;
    }
    const auto left = leftUntil(until);
    if (left.count() <= 0 || outFd_ < 0) return std::nullopt;
    pollfd p{outFd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    if (!readSome(outFd_, outBuffer_)) closeFd(outFd_);
  }
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  while (!ended_) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      ended(status);
      break;
    }
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return status_;
}

std::string ChildProcess::errorText() {
  if (ended_ && errReader_.joinable()) errReader_.join();
  const std::lock_guard lock(errMutex_);
  return err_;
}

ChildResult ChildProcess::finish(std::chrono::milliseconds limit) {
  ChildResult result;
  const auto until = std::chrono::steady_clock::now() + limit;
  while (outFd_ >= 0) {
    const auto left = leftUntil(until);
    if (left.count() <= 0 && !result.timedOut) {
      result.timedOut = true;
      ::kill(pid_, SIGKILL);
    }
    pollfd p{outFd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, result.timedOut ? -1 : static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) throw std::runtime_error("poll failed");
    if (ready > 0 && !readSome(outFd_, outBuffer_)) closeFd(outFd_);
  }
  if (!ended_) {
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ended(status);
  }
  if (inputWriter_.joinable()) inputWriter_.join();
  result.exitStatus = signal_ != 0 ? -1 : status_;
  result.signal = signal_;
  result.out = std::move(outBuffer_);
  outBuffer_.clear();
  result.err = errorText();
  return result;
}

}  // namespace vemora::testing
