#include "synthesis_processes.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <stop_token>
#include <thread>

#include "failure.h"
#include "parameter_text.h"
#include "process_service.h"
#include "process_wire.h"
#include "vemora_speech.h"

extern char** environ;

namespace vemora::speech {

namespace {

constexpr int kHelperSocketFd = 3;
constexpr std::size_t kMostProcesses = 64;
constexpr std::size_t kMostDefaultProcesses = 8;
constexpr int kLowPriorityNiceness = 10;
constexpr std::string_view kHelperFile = "vemora-synth";

std::string_view valueOf(std::string_view params, std::string_view wanted) {
  return parameterValue(params, wanted).value_or("");
}

long numberOr(std::string_view text, long fallback) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc{} && end == text.data() + text.size() ? value : fallback;
}

std::size_t usableCores() {
  cpu_set_t cores;
  CPU_ZERO(&cores);
  if (::sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
  return static_cast<std::size_t>(std::max(1, CPU_COUNT(&cores)));
}

// Whether a file beside the library may be run: a regular file (not a link)
// owned by this user or root, writable by nobody else, executable.
bool isTrustedProgram(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return false;
  return S_ISREG(status.st_mode) && (status.st_uid == ::geteuid() || status.st_uid == 0) &&
         (status.st_mode & 022) == 0 && (status.st_mode & S_IXUSR) != 0;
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

struct Spawned {
  pid_t pid = -1;
  UniqueFd socket;
};

Spawned spawnHelper(const ProcessSettings& settings, int niceness) {
  int sockets[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) return {};
  UniqueFd ours(sockets[0]);
  UniqueFd theirs(sockets[1]);
  if (theirs.get() == kHelperSocketFd) {
    // dup2 onto itself would keep close-on-exec set: it moves out of the way first.
    theirs = UniqueFd(::fcntl(theirs.get(), F_DUPFD_CLOEXEC, kHelperSocketFd + 1));
    if (!theirs) return {};
  }
  SpawnSetup setup;
  // The socket on its descriptor, nothing to read, standard output onto
  // standard error, and no other descriptor of the caller's.
  posix_spawn_file_actions_adddup2(&setup.actions, theirs.get(), kHelperSocketFd);
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, kHelperSocketFd + 1);
  // Stop signals are the caller's to act on: it ends its processes itself. A
  // Ctrl-C reaches the whole process group, and would otherwise fail the
  // synthesis in progress before the program has decided what to do.
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGINT);
  sigaddset(&blocked, SIGTERM);
  sigaddset(&blocked, SIGHUP);
  sigaddset(&blocked, SIGQUIT);
  posix_spawnattr_setsigmask(&setup.attributes, &blocked);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string name(kHelperFile);
  std::string library = settings.library.string();
  std::string parent = std::to_string(::getpid());
  std::string nice = std::to_string(niceness);
  char* const argv[] = {name.data(), library.data(), parent.data(), niceness > 0 ? nice.data() : nullptr, nullptr};
  Spawned spawned;
  if (::posix_spawn(&spawned.pid, settings.helper.c_str(), &setup.actions, &setup.attributes, argv, environ) != 0) {
    return {};
  }
  spawned.socket = std::move(ours);
  return spawned;
}

void killAndReap(pid_t pid) noexcept {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// The one thread that starts synthesis processes. A process asks the kernel
// for SIGKILL when the thread that started it ends (PR_SET_PDEATHSIG), so
// they are all started from this thread, which lives from the login to the
// logout.
class Spawner {
 public:
  explicit Spawner(const ProcessSettings& settings)
      : settings_(settings), thread_([this](std::stop_token stop) { serve(stop); }) {}

  // Runs the task on the spawner's thread, after those before it; the
  // future is ready once it has run. Any thread.
  std::future<void> post(std::function<void()> task) {
    std::packaged_task<void()> packaged(std::move(task));
    std::future<void> done = packaged.get_future();
    {
      const std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(packaged));
    }
    wake_.notify_one();
    return done;
  }

  // Any thread but the spawner's own.
  Spawned spawn(int niceness) {
    Spawned spawned;
    post([this, niceness, &spawned] { spawned = spawnHelper(settings_, niceness); }).get();
    return spawned;
  }

  // The spawner's own thread, from a task it runs.
  Spawned spawnHere(int niceness) { return spawnHelper(settings_, niceness); }

 private:
  void serve(std::stop_token stop) {
    for (;;) {
      std::packaged_task<void()> task;
      {
        std::unique_lock lock(mutex_);
        if (!wake_.wait(lock, stop, [this] { return !tasks_.empty(); })) return;
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  const ProcessSettings& settings_;
  std::mutex mutex_;
  std::condition_variable_any wake_;
  std::deque<std::packaged_task<void()>> tasks_;     // guarded by mutex_
  std::jthread thread_;                              // last: stopped and joined first
};

ProcessSettings processSettingsFor(std::string_view loginParams, std::string dictionary) {
  ProcessSettings settings;
  settings.loginParams = std::string(loginParams);
  settings.dictionary = std::move(dictionary);
  const long asked = numberOr(valueOf(loginParams, "processes"), 0);
  settings.processes = asked >= 1 && asked <= static_cast<long>(kMostProcesses)
                           ? static_cast<std::size_t>(asked)
                           : std::min(usableCores(), kMostDefaultProcesses);
  if (const long deadline = numberOr(valueOf(loginParams, "synthesis_deadline_ms"), 0); deadline >= 1) {
    settings.deadline = std::chrono::milliseconds(deadline);
  }
  if (const long silence = numberOr(valueOf(loginParams, "synthesis_silence_ms"), 0); silence >= 1) {
    settings.silence = std::chrono::milliseconds(silence);
  }
  settings.firstTextHere = valueOf(loginParams, "first_text_here") == "1";
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&TtsServeSynthesisProcess), &info) != 0 && info.dli_fname != nullptr) {
    std::error_code error;
    settings.library = std::filesystem::canonical(info.dli_fname, error);
    if (!error) settings.helper = settings.library.parent_path() / kHelperFile;
  }
  return settings;
}

SynthesisProcesses::SynthesisProcesses(ProcessSettings settings)
    : settings_(std::move(settings)),
      closing_(::eventfd(0, EFD_CLOEXEC)),
      slots_(settings_.processes + 1),
      own_(settings_.processes + 1) {
  if (!closing_) throw SpeechFailure(TTS_ERROR_ENGINE, "no event descriptor");
  if (settings_.helper.empty() || !isTrustedProgram(settings_.helper)) {
    throw SpeechFailure(TTS_ERROR_ENGINE, "no synthesis program beside the library");
  }
  spawner_ = std::make_unique<Spawner>(settings_);
  // A one-sentence program renders its text itself (speech_api.cpp): a
  // process starts only if a second text comes.
  if (settings_.firstTextHere) return;
  try {
    // The first sentence needs only the first process: it starts alone, so
    // the others do not compete with it for the cores while it loads. The
    // others start once it has logged in, and load while it renders.
    if (!start(slots_[0], 0)) throw SpeechFailure(TTS_ERROR_ENGINE, "the synthesis program did not start");
    int code = TTS_OK;
    if (awaitLogin(slots_[0], -1, code) != Outcome::answered) {
      throw SpeechFailure(TTS_ERROR_ENGINE, "the synthesis process did not log in");
    }
    if (code != TTS_OK) throw SpeechFailure(code, "the synthesis process's engine did not start");
    for (std::size_t i = 1; i < settings_.processes; ++i) {
      if (!start(slots_[i], 0)) throw SpeechFailure(TTS_ERROR_ENGINE, "the synthesis program did not start");
    }
  } catch (...) {
    endProcesses();  // no destructor runs for an object that was never made
    throw;
  }
}

SynthesisProcesses::~SynthesisProcesses() { endProcesses(); }

void SynthesisProcesses::endProcesses() noexcept {
  // Replacements still queued start nothing now; the spawner's thread ends
  // after them, and none of its processes outlives it (PR_SET_PDEATHSIG).
  closed_ = true;
  spawner_.reset();
  for (Slot& slot : slots_) retire(slot);
}

int SynthesisProcesses::nicenessOf(std::size_t slot) const noexcept {
  return slot == settings_.processes ? kLowPriorityNiceness : 0;
}

bool SynthesisProcesses::start(Slot& slot, int niceness) {
  Spawned spawned = spawner_->spawn(niceness);
  if (spawned.pid < 0) return false;
  slot.pid = spawned.pid;
  slot.socket = std::move(spawned.socket);
  return sendLogin(slot);
}

bool SynthesisProcesses::sendLogin(Slot& slot) {
  slot.loggedIn = false;
  const std::optional<std::string> login = encodeLogin(settings_.loginParams, settings_.dictionary);
  // A login of the usual size fits the socket's buffer, so a process that
  // has not yet started reading cannot hold this up.
  const std::array<int, 1> interrupters{closing_.get()};
  if (!login || writeFrame(slot.socket.get(), *login, {}, std::chrono::steady_clock::now() + settings_.deadline,
                           interrupters) != Exchange::done) {
    retire(slot);
    return false;
  }
  return true;
}

void SynthesisProcesses::replaceLater(std::size_t index) {
  Spawner* spawner = spawner_.get();
  spawner->post([this, spawner, index] {
    Slot& slot = slots_[index];  // the spawner's until it is released
    if (!closed_) {
      Spawned spawned = spawner->spawnHere(nicenessOf(index));
      if (spawned.pid >= 0) {
        slot.pid = spawned.pid;
        slot.socket = std::move(spawned.socket);
        sendLogin(slot);  // read by the request that takes the process
      }
    }
    release(index);
  });
}

void SynthesisProcesses::retire(Slot& slot) noexcept {
  // Killed before its socket closes, so it never sees half a job.
  killAndReap(std::exchange(slot.pid, -1));
  slot.socket.reset();
  slot.loggedIn = false;
}

SynthesisProcesses::Outcome SynthesisProcesses::awaitLogin(Slot& slot, int abortFd, int& code) {
  std::vector<std::byte> payload;
  const std::array<int, 2> interrupters{closing_.get(), abortFd};
  const std::span<const int> watched(interrupters.data(), abortFd >= 0 ? 2 : 1);
  const Exchange read =
      readFrame(slot.socket.get(), payload, std::chrono::steady_clock::now() + settings_.deadline, watched);
  if (read == Exchange::interrupted) return closed_ ? Outcome::closed : Outcome::aborted;
  const std::optional<Answer> answer = read == Exchange::done ? decodeAnswer(payload) : std::nullopt;
  if (!answer) return Outcome::failed;
  code = answer->code;
  slot.loggedIn = code == TTS_OK;
  return Outcome::answered;
}

SynthesisProcesses::Outcome SynthesisProcesses::exchange(Slot& slot, const std::string& job,
                                                         std::chrono::milliseconds deadline, int abortFd,
                                                         std::vector<std::byte>& answer) {
  const std::array<int, 2> interrupters{closing_.get(), abortFd};
  const std::span<const int> watched(interrupters.data(), abortFd >= 0 ? 2 : 1);
  using Clock = std::chrono::steady_clock;
  const auto until = Clock::now() + deadline;
  Exchange result = writeFrame(slot.socket.get(), job, {}, until, watched);
  // Signs of life come while the job renders; the answer is the first frame
  // that is not empty. Silence is a hang, however much of the whole
  // deadline is left.
  while (result == Exchange::done) {
    result = readFrame(slot.socket.get(), answer, std::min(until, Clock::now() + settings_.silence), watched);
    if (result == Exchange::done && !answer.empty()) break;
  }
  switch (result) {
    case Exchange::done:
      return Outcome::answered;
    case Exchange::interrupted:
      return closed_ ? Outcome::closed : Outcome::aborted;
    case Exchange::broken:
    case Exchange::timedOut:
      break;
  }
  return Outcome::failed;
}

std::size_t SynthesisProcesses::acquire(const RenderRequest& request) {
  const auto gone = [&] { return closed_ || (request.aborted != nullptr && request.aborted->load()); };
  const auto leaving = [&] {
    return closed_ ? SpeechFailure(TTS_ERROR_NOT_LOGGED_IN, "logged out")
                   : SpeechFailure(TTS_ERROR_ABORTED, "synthesis aborted");
  };
  const std::size_t count = settings_.processes;
  std::unique_lock lock(mutex_);
  if (gone()) throw leaving();
  // Its own process (the low-priority one, or the one it is pinned to), or
  // any: a newcomer takes a free one only when nobody waits before it.
  const bool ownOnly = request.lowPriority || request.process >= 0;
  const std::size_t own = request.lowPriority ? count : static_cast<std::size_t>(std::max(request.process, 0)) % count;
  std::deque<Waiter*>& line = ownOnly ? own_[own] : shared_;
  if (line.empty()) {
    const std::size_t free = ownOnly ? (slots_[own].busy ? kNoSlot : own) : freeSharedSlot();
    if (free != kNoSlot) {
      slots_[free].busy = true;
      return free;
    }
  }
  Waiter me;
  line.push_back(&me);
  me.woken.wait(lock, [&] { return gone() || me.slot != kNoSlot; });
  if (me.slot == kNoSlot) {
    std::erase(line, &me);
    throw leaving();
  }
  if (!gone()) return me.slot;
  releaseLocked(me.slot);  // handed over just as it left: on to the next
  throw leaving();
}

std::size_t SynthesisProcesses::freeSharedSlot() const {
  // One that has logged in renders at once, and so does one whose login's
  // answer is waiting to be read; one still logging in (a replacement) comes
  // before one not started. One with its own waiters is theirs.
  std::size_t starting = kNoSlot;
  std::size_t unstarted = kNoSlot;
  for (std::size_t index = 0; index < settings_.processes; ++index) {
    const Slot& slot = slots_[index];
    if (slot.busy || !own_[index].empty()) continue;
    if (slot.loggedIn) return index;
    if (slot.pid >= 0) {
      pollfd answered{slot.socket.get(), POLLIN, 0};
      if (::poll(&answered, 1, 0) == 1) return index;
      if (starting == kNoSlot) starting = index;
    } else if (unstarted == kNoSlot) {
      unstarted = index;
    }
  }
  return starting != kNoSlot ? starting : unstarted;
}

std::size_t SynthesisProcesses::waiting() const {
  const std::lock_guard lock(mutex_);
  std::size_t count = shared_.size();
  for (const std::deque<Waiter*>& line : own_) count += line.size();
  return count;
}

void SynthesisProcesses::release(std::size_t slot) noexcept {
  const std::lock_guard lock(mutex_);
  releaseLocked(slot);
}

void SynthesisProcesses::releaseLocked(std::size_t slot) noexcept {
  // One waiting for this very process goes first; otherwise the oldest
  // shared request takes it over without its ever being free.
  std::deque<Waiter*>* line = &own_[slot];
  if (line->empty() && slot < settings_.processes) line = &shared_;
  if (!line->empty()) {
    Waiter* oldest = line->front();
    line->pop_front();
    oldest->slot = slot;
    oldest->woken.notify_one();
    return;
  }
  slots_[slot].busy = false;
}

void SynthesisProcesses::close() noexcept {
  {
    const std::lock_guard lock(mutex_);
    closed_ = true;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(closing_.get(), &one, sizeof one);
  wakeWaiters();
}

void SynthesisProcesses::wakeWaiters() noexcept {
  const std::lock_guard lock(mutex_);  // a waiter between its check and its wait sees the flag after this
  for (Waiter* waiter : shared_) waiter->woken.notify_one();
  for (const std::deque<Waiter*>& line : own_) {
    for (Waiter* waiter : line) waiter->woken.notify_one();
  }
}

std::vector<std::byte> SynthesisProcesses::render(const RenderRequest& request) {
  const std::optional<std::string> job = encodeJob(request.params, request.text);
  if (!job) throw SpeechFailure(TTS_ERROR_OUT_OF_MEMORY, "the text is too long for a synthesis process");
  using Clock = std::chrono::steady_clock;
  const Clock::time_point asked = Clock::now();
  const std::size_t index = acquire(request);
  const Clock::time_point served = Clock::now();
  struct Lease {
    SynthesisProcesses& owner;
    std::size_t index;
    const RenderRequest& request;
    Clock::time_point asked;
    Clock::time_point served;
    bool replacing = false;  // the slot went to the spawner, which frees it
    ~Lease() {
      const auto micros = [](Clock::duration span) {
        return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(span).count());
      };
      if (request.waitedMicroseconds) *request.waitedMicroseconds = micros(served - asked);
      if (request.synthesisMicroseconds) *request.synthesisMicroseconds = micros(Clock::now() - served);
      if (!replacing) owner.release(index);
    }
  } lease{*this, index, request, asked, served};
  Slot& slot = slots_[index];  // this thread's alone until the lease ends
  const int niceness = nicenessOf(index);
  const auto deadline = settings_.deadline + kDeadlinePerTextByte * static_cast<std::int64_t>(request.text.size());

  std::vector<std::byte> payload;
  // A process that has gone since its last job, or was never started, is
  // started without a word; one that dies or hangs during this job may
  // have been brought down by it, so the job has one more try on a fresh
  // process and no more.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (slot.pid < 0 && !start(slot, niceness)) {
      throw SpeechFailure(TTS_ERROR_ENGINE, "the synthesis program did not start");
    }
    Outcome outcome = Outcome::answered;
    int loginCode = TTS_OK;
    if (!slot.loggedIn) outcome = awaitLogin(slot, request.abortFd, loginCode);
    if (outcome == Outcome::answered && loginCode != TTS_OK) {
      retire(slot);
      throw SpeechFailure(loginCode, "the synthesis process's engine did not start");
    }
    if (outcome == Outcome::answered) outcome = exchange(slot, *job, deadline, request.abortFd, payload);
    if (outcome == Outcome::answered) {
      if (const std::optional<Answer> answer = decodeAnswer(payload)) {
        if (answer->code != TTS_OK) throw SpeechFailure(answer->code, "the synthesis failed");
        // The audio moves to the front of the payload, which is handed over.
        payload.erase(payload.begin(), payload.begin() + 4);
        return payload;
      }
      outcome = Outcome::failed;  // not what a synthesis process says: it is not trusted further
    }
    // Whatever went wrong, the process may be in the middle of the job: it
    // goes, and a fresh one takes its place for the next session.
    retire(slot);
    if (outcome == Outcome::closed) throw SpeechFailure(TTS_ERROR_NOT_LOGGED_IN, "logged out");
    if (outcome == Outcome::aborted) {
      // Its replacement starts off this thread; meanwhile the next request
      // takes a process that is ready.
      lease.replacing = true;
      replaceLater(index);
      throw SpeechFailure(TTS_ERROR_ABORTED, "synthesis aborted");
    }
  }
  lease.replacing = true;
  replaceLater(index);
  throw SpeechFailure(TTS_ERROR_SYNTHESIS_PROCESS, "the synthesis process failed twice");
}

}  // namespace vemora::speech
