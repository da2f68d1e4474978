#pragma once
// Subtitle files read back by readers that are not ours: SRT through
// Debian's python3-srt, LRC through a regular expression in Python. Each
// cue comes back with its times in milliseconds.

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"

namespace vemora::testing {

struct ReadCue {
  long long startMs = 0;
  long long endMs = -1;  // -1: LRC has no end times
  std::string text;
};

inline std::vector<ReadCue> readCuesWithPython(const std::string& script, const std::filesystem::path& file) {
  // Debian's own Python, where python3-srt is installed.
  ChildProcess python("/usr/bin/python3", {"-c", script, file.string()});
  const ChildResult result = python.finish(std::chrono::seconds(60));
  EXPECT_EQ(result.exitStatus, 0) << result.err;
  std::vector<ReadCue> cues;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    ReadCue cue;
    fields >> cue.startMs >> cue.endMs;
    fields.get();  // the tab before the text
    std::getline(fields, cue.text);
    cues.push_back(cue);
  }
  return cues;
}

// Every cue of an SRT file, as python3-srt parses it (strictly: a file it
// cannot parse fails the test).
inline std::vector<ReadCue> readSrt(const std::filesystem::path& file) {
  return readCuesWithPython(R"py(import srt, sys
text = open(sys.argv[1], encoding="utf-8").read()
for cue in srt.parse(text, ignore_errors=False):
    ms = lambda t: round(t.total_seconds() * 1000)
    print(ms(cue.start), ms(cue.end), cue.content, sep="\t")
)py",
                            file);
}

// Every time-tagged line of an LRC file, the last (the end) included; a line
// that is not "[m:ss.xx]text" fails.
inline std::vector<ReadCue> readLrc(const std::filesystem::path& file) {
  return readCuesWithPython(R"py(import re, sys
for line in open(sys.argv[1], encoding="utf-8").read().splitlines():
    m = re.fullmatch(r"\[(\d+):([0-5]\d)\.(\d\d)\](.*)", line)
    if not m:
        sys.exit("not an LRC line: " + line)
    print((int(m[1]) * 60 + int(m[2])) * 1000 + int(m[3]) * 10, -1, m[4], sep="\t")
)py",
                            file);
}

}  // namespace vemora::testing
