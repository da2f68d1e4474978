#include "app/serve/synthesis_pool.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/serve/synthesis_wire.h"

extern char** environ;

namespace vemora::serve {
namespace {

// How long a new process may take to load the speech library and log in.
constexpr int kLoginMilliseconds = 60'000;

std::string errnoText(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

SynthesisOutcome failed(std::string reason) {
  SynthesisOutcome outcome;
  outcome.reason = std::move(reason);
  return outcome;
}

// RAII for posix_spawn's two attribute objects.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attributes{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

int RunSynthesisWorker(int fd) {
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) {
    std::fprintf(stderr, "vemora-serve: %s is for vemora-serve's own use\n", kSynthesisWorkerArgument.data());
    return 1;
  }
  InProcessSynthesis synthesis;
  SynthesisOutcome login;
  login.ok = synthesis.Start(login.reason);
  if (!WriteFrame(fd, EncodeOutcome(login)) || !login.ok) return 1;
  std::string payload;
  for (;;) {
    const FrameRead read = ReadFrame(fd, kMaxJobBytes, payload);
    if (read == FrameRead::closed) return 0;
    const std::optional<SynthesisJob> job = read == FrameRead::frame ? DecodeJob(payload) : std::nullopt;
    if (!job) {
      std::fprintf(stderr, "vemora-serve: synthesis process: a job that cannot be read\n");
      return 1;
    }
    std::string answer = EncodeOutcome(synthesis.Synthesise(*job));
    if (answer.size() > kMaxOutcomeBytes) answer = EncodeOutcome(failed("the audio is too long to send"));
    if (!WriteFrame(fd, answer)) return 1;
  }
}

SynthesisPool::SynthesisPool(Synthesis* local, std::filesystem::path program, std::size_t processes)
    : local_(local),
      program_(std::move(program)),
      turns_(processes + (local ? 1 : 0)),
      busy_(processes + (local ? 1 : 0), false),
      processes_(processes) {}

SynthesisPool::~SynthesisPool() {
  // A closed socket is a process's sign to end; all are told before any is awaited.
  for (Process& process : processes_) {
    if (process.fd >= 0) ::close(process.fd);
    process.fd = -1;
  }
  for (Process& process : processes_) {
    if (process.pid > 0) {
      while (::waitpid(process.pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

bool SynthesisPool::Start(std::string& reason) {
  // Started together, so their libraries load side by side.
  bool started = true;
  for (Process& process : processes_) {
    if (started && !spawn(process, reason)) started = false;
  }
  for (Process& process : processes_) {
    if (started && process.pid > 0 && !awaitLogin(process, reason)) started = false;
  }
  if (!started) {  // nothing is left running
    for (Process& process : processes_) reap(process);
  }
  return started;
}

bool SynthesisPool::spawn(Process& process, std::string& reason) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    reason = errnoText("no socket for a synthesis process");
    return false;
  }
  int childEnd = sockets[1];
  if (childEnd == kSynthesisWorkerFd) {
    // dup2 onto itself would keep close-on-exec set: it moves out of the way first.
    childEnd = ::fcntl(sockets[1], F_DUPFD_CLOEXEC, kSynthesisWorkerFd + 1);
    ::close(sockets[1]);
    if (childEnd < 0) {
      ::close(sockets[0]);
      reason = errnoText("no socket for a synthesis process");
      return false;
    }
  }
  SpawnSetup setup;
  // The socket on its descriptor, nothing to read, standard output onto
  // standard error (ours is the server's own), and no other descriptor of
  // ours (an open client connection would outlive its close in a process).
  posix_spawn_file_actions_adddup2(&setup.actions, childEnd, kSynthesisWorkerFd);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, kSynthesisWorkerFd + 1);
  // Stop signals are the server's: it ends its processes by closing their
  // sockets once its requests are answered. A Ctrl-C reaches the whole
  // process group, and would otherwise cut a request short.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGHUP);
  posix_spawnattr_setsigmask(&setup.attributes, &blocked);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK);

  const std::string program = program_.string();
  // Named as the server is, whatever path it was started by, so that a
  // process list shows "vemora-serve --synthesis-worker".
  std::string name = "vemora-serve";
  std::string argument(kSynthesisWorkerArgument);
  char* const argv[] = {name.data(), argument.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv, environ);
  ::close(childEnd);
  if (error != 0) {
    ::close(sockets[0]);
    reason = "the synthesis process did not start: " + program + ": " + std::strerror(error);
    return false;
  }
  process.pid = pid;
  process.fd = sockets[0];
  return true;
}

bool SynthesisPool::awaitLogin(Process& process, std::string& reason) {
  pollfd ready{.fd = process.fd, .events = POLLIN, .revents = 0};
  int polled = 0;
  while ((polled = ::poll(&ready, 1, kLoginMilliseconds)) < 0 && errno == EINTR) {
  }
  std::string payload;
  std::optional<SynthesisOutcome> login;
  if (polled == 1 && ReadFrame(process.fd, kMaxOutcomeBytes, payload) == FrameRead::frame) {
    login = DecodeOutcome(payload);
  }
  if (login && login->ok) return true;
  if (login) {
    reason = login->reason;
  } else if (polled == 0) {
    reason = "the synthesis process did not start within " + std::to_string(kLoginMilliseconds / 1000) + " s";
  } else {
    reason = "the synthesis process " + reap(process);
  }
  reap(process);  // when it is still running
  return false;
}

std::string SynthesisPool::reap(Process& process) {
  if (process.fd >= 0) ::close(process.fd);
  process.fd = -1;
  if (process.pid <= 0) return "was not running";
  // It may still be running, with its socket broken: it goes all the same.
  ::kill(process.pid, SIGKILL);
  int status = 0;
  pid_t waited = 0;
  while ((waited = ::waitpid(process.pid, &status, 0)) < 0 && errno == EINTR) {
  }
  process.pid = -1;
  if (waited < 0) return "ended";
  if (WIFSIGNALED(status))
    return std::string("ended by signal ") + std::to_string(WTERMSIG(status)) + " (" + ::strsignal(WTERMSIG(status)) +
           ")";
  return "ended with status " + std::to_string(WEXITSTATUS(status));
}

bool SynthesisPool::exchange(Process& process, const std::string& job, SynthesisOutcome& outcome) {
  if (!WriteFrame(process.fd, job)) return false;
  std::string payload;
  if (ReadFrame(process.fd, kMaxOutcomeBytes, payload) != FrameRead::frame) return false;
  std::optional<SynthesisOutcome> decoded = DecodeOutcome(payload);
  if (!decoded) return false;  // not what a synthesis process says: it is not trusted further
  outcome = std::move(*decoded);
  return true;
}

std::size_t SynthesisPool::takeFreePlace() {
  const std::lock_guard lock(placesMutex_);
  for (std::size_t place = 0; place < busy_.size(); ++place) {
    if (!busy_[place]) {
      busy_[place] = true;
      return place;
    }
  }
  std::abort();  // more turns held than there are places: TurnQueue is broken
}

void SynthesisPool::freePlace(std::size_t place) {
  const std::lock_guard lock(placesMutex_);
  busy_[place] = false;
}

SynthesisOutcome SynthesisPool::Synthesise(const SynthesisJob& job) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point asked = Clock::now();
  const std::lock_guard turn(turns_);
  const auto waited = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - asked);
  // Given back however the synthesis ends, even by an exception: a place
  // lost while its turn is returned would leave one turn without a place.
  struct HeldPlace {
    SynthesisPool& pool;
    std::size_t place;
    ~HeldPlace() { pool.freePlace(place); }
  } const held{*this, takeFreePlace()};
  SynthesisOutcome outcome = local_ && held.place == 0 ? local_->Synthesise(job)
                                                       : synthesiseIn(processes_[held.place - (local_ ? 1 : 0)], job);
  outcome.waited += waited;
  return outcome;
}

SynthesisOutcome SynthesisPool::synthesiseIn(Process& process, const SynthesisJob& job) {
  const std::string request = EncodeJob(job);
  if (request.size() > kMaxJobBytes) return failed("the text is too long to send");
  SynthesisOutcome outcome;
  // A process that has gone since its last job is replaced without a word;
  // one that goes during this job may have been ended by it, so the job has
  // one more try on a fresh process and no more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string reason;
    if (process.pid < 0 && !(spawn(process, reason) && awaitLogin(process, reason))) return failed(reason);
    if (exchange(process, request, outcome)) return outcome;
    outcome = failed("the synthesis process " + reap(process));
  }
  return outcome;
}

std::vector<pid_t> SynthesisPool::ProcessIds() {
  std::vector<pid_t> ids;
  for (const Process& process : processes_) {
    if (process.pid > 0) ids.push_back(process.pid);
  }
  return ids;
}

}  // namespace vemora::serve
