// The synthesis pool with real synthesis processes (vemora-serve started as
// one, over the real speech module) and with stand-in programs: jobs are
// rendered side by side, a process that is killed is replaced, a job that
// ends its process has one more try and no more, and a process that cannot
// start is reported.

#include "app/serve/synthesis_pool.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include "support/temp_dir.h"

namespace vemora::serve {
namespace {

using testing::TempDir;

// The synthesis processes write their module files into a private runtime
// folder of the test's own.
class SynthesisPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }

  static SynthesisJob job(std::string sentence = "你好，今天天气很好。") {
    return {.sentences = {std::move(sentence)}, .options = {.speed = "50", .textEncoding = "UTF8"}};
  }

  // A program that logs in as a synthesis process would (its first frame
  // says the library started), notes each start in `starts`, and ends by
  // SIGSEGV as soon as a job arrives.
  std::filesystem::path crashingProgram(const std::filesystem::path& starts) {
    const auto path = runtime_ / "crashing-synthesis";
    std::ofstream(path) << "#!/bin/sh\n"
                        << "echo started >> '" << starts.string()
                        << "'\n"
                        // A 28-byte outcome: ok, no reason, no times, no audio.
                        << "printf '\\034\\000\\000\\000\\001\\000\\000\\000' >&3\n"
                        << "printf '\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000' >&3\n"
                        << "printf '\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000' >&3\n"
                        << "head -c 4 <&3 >/dev/null\n"
                        << "kill -SEGV $$\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  TempDir runtime_;
};

std::size_t lineCount(const std::filesystem::path& path) {
  std::ifstream in(path);
  return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(in), {}, '\n'));
}

TEST_F(SynthesisPoolTest, ProcessesRenderSideBySideAndAKilledOneIsReplaced) {
  SynthesisPool pool(nullptr, VEMORA_SERVE, 2);
  std::string reason;
  ASSERT_TRUE(pool.Start(reason)) << reason;
  const std::vector<pid_t> first = pool.ProcessIds();
  ASSERT_EQ(first.size(), 2U);

  // Each process's first job: fresh eSpeak state in both, so the same audio.
  auto a = std::async(std::launch::async, [&] { return pool.Synthesise(job()); });
  auto b = std::async(std::launch::async, [&] { return pool.Synthesise(job()); });
  const SynthesisOutcome fromA = a.get();
  const SynthesisOutcome fromB = b.get();
  ASSERT_TRUE(fromA.ok) << fromA.reason;
  ASSERT_TRUE(fromB.ok) << fromB.reason;
  EXPECT_GT(fromA.audio.size(), 16000U);  // over half a second of 16 kHz 16-bit audio
  EXPECT_EQ(fromA.audio, fromB.audio);
  EXPECT_GT(fromA.synthesis.count(), 0);

  for (pid_t pid : first) ASSERT_EQ(::kill(pid, SIGKILL), 0);
  for (int i = 0; i < 3; ++i) {
    const SynthesisOutcome outcome = pool.Synthesise(job());
    EXPECT_TRUE(outcome.ok) << outcome.reason;
  }
  // One job at a time: the first process, replaced, took them all.
  const std::vector<pid_t> now = pool.ProcessIds();
  ASSERT_EQ(now.size(), 2U);
  EXPECT_EQ(std::count(first.begin(), first.end(), now[0]), 0) << now[0];
}

TEST_F(SynthesisPoolTest, AJobThatEndsItsProcessHasOneMoreTryAndIsThenRefused) {
  const auto starts = runtime_ / "starts";
  SynthesisPool pool(nullptr, crashingProgram(starts), 1);
  std::string reason;
  ASSERT_TRUE(pool.Start(reason)) << reason;
  EXPECT_EQ(lineCount(starts), 1U);

  const SynthesisOutcome outcome = pool.Synthesise(job());
  EXPECT_FALSE(outcome.ok);
  EXPECT_NE(outcome.reason.find("the synthesis process ended by signal 11"), std::string::npos) << outcome.reason;
  EXPECT_TRUE(outcome.audio.empty());
  EXPECT_EQ(lineCount(starts), 2U);  // the one started at first, and one more

  // The pool goes on: the next job starts a fresh process again.
  EXPECT_FALSE(pool.Synthesise(job()).ok);
  EXPECT_EQ(lineCount(starts), 4U);
}

TEST_F(SynthesisPoolTest, AProcessThatCannotStartIsReported) {
  struct Case {
    const char* program;
    const char* reason;
  };
  const Case cases[] = {
      {"/nonexistent/vemora-serve", "/nonexistent/vemora-serve: No such file or directory"},
      {"/bin/false", "the synthesis process ended with status 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    SynthesisPool pool(nullptr, c.program, 2);
    std::string reason;
    EXPECT_FALSE(pool.Start(reason));
    EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
    EXPECT_TRUE(pool.ProcessIds().empty());
  }
}

// Stands in for the server's own synthesis: it holds each job until told.
class HeldSynthesis final : public Synthesis {
 public:
  SynthesisOutcome Synthesise(const SynthesisJob&) override {
    std::unique_lock lock(mutex_);
    ++jobs_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return !holding_; });
    SynthesisOutcome outcome;
    outcome.ok = true;
    outcome.reason = "here";
    return outcome;
  }
  bool waitForJobs(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return jobs_ >= count; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  int jobs() {
    const std::lock_guard lock(mutex_);
    return jobs_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int jobs_ = 0;
  bool holding_ = true;
};

TEST_F(SynthesisPoolTest, TheServersOwnSynthesisIsUsedWheneverItIsFree) {
  HeldSynthesis own;
  SynthesisPool pool(&own, VEMORA_SERVE, 1);
  std::string reason;
  ASSERT_TRUE(pool.Start(reason)) << reason;

  auto held = std::async(std::launch::async, [&] { return pool.Synthesise(job()); });
  ASSERT_TRUE(own.waitForJobs(1));
  // Meanwhile a job goes to the process, and is rendered there.
  const SynthesisOutcome there = pool.Synthesise(job());
  EXPECT_TRUE(there.ok) << there.reason;
  EXPECT_FALSE(there.audio.empty());
  own.release();
  EXPECT_EQ(held.get().reason, "here");

  // Free again: the next job is the server's own.
  EXPECT_EQ(pool.Synthesise(job()).reason, "here");
  EXPECT_EQ(own.jobs(), 2);
}

// Stands in for the server's own synthesis: it throws on its first job.
class ThrowingOnceSynthesis final : public Synthesis {
 public:
  SynthesisOutcome Synthesise(const SynthesisJob&) override {
    if (calls_++ == 0) throw std::bad_alloc();
    SynthesisOutcome outcome;
    outcome.ok = true;
    return outcome;
  }

 private:
  std::atomic<int> calls_{0};
};

TEST_F(SynthesisPoolTest, APlaceIsGivenBackWhenItsSynthesisThrows) {
  ThrowingOnceSynthesis own;
  SynthesisPool pool(&own, VEMORA_SERVE, 0);
  std::string reason;
  ASSERT_TRUE(pool.Start(reason)) << reason;
  EXPECT_THROW(pool.Synthesise(job()), std::bad_alloc);
  EXPECT_TRUE(pool.Synthesise(job()).ok);  // the one place is free again
}

}  // namespace
}  // namespace vemora::serve
