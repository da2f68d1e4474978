// Runs of the library with the same requests give the same samples, bit for
// bit: nothing random is added on the way (the resampler dithers unless told
// not to). Within one process eSpeak NG carries its pitch flutter over from
// one synthesis to the next, so whole runs are compared, each in a process
// of its own.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "speech_client.h"

extern char** environ;

using namespace speech_test;

namespace {

// Everything render_samples writes, or nothing when it fails.
std::string run_render_samples(const std::vector<std::string>& arguments) {
  int pipe_ends[2];
  if (pipe(pipe_ends) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
  std::vector<char*> argv{const_cast<char*>(RENDER_SAMPLES)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, RENDER_SAMPLES, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_ends[1]);
  std::string output;
  std::array<char, 65536> buffer{};
  for (ssize_t got; spawned == 0 && (got = read(pipe_ends[0], buffer.data(), buffer.size())) > 0;)
    output.append(buffer.data(), static_cast<std::size_t>(got));
  close(pipe_ends[0]);
  int status = 0;
  if (spawned != 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  return output;
}

TEST(Repeatability, RunsWithTheSameRequestsGiveTheSameSamples) {
  for (const std::string& params : {session_params("xiaoyan"), session_params("dalong", "80", "20", "90"),
                                    session_params("john", "30", "70", "10", "UTF8", "2")}) {
    const std::vector<std::string> arguments{params, "我们今天去公园散步吧。", "今天天气很好。", "Good morning."};
    const std::string first = run_render_samples(arguments);
    ASSERT_GT(first.size(), 3u * kRate) << params;
    EXPECT_TRUE(run_render_samples(arguments) == first) << params;
  }
}

}  // namespace
