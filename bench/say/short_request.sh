#!/usr/bin/env bash
# The fixed cost of one short request: vemora-say -o against espeak-ng -w on
# one short sentence, wall time, median of many alternating runs, and their
# ratio (goal: at most 1.2). Also vemora-say --split, the program's start and
# exit without any speech, for scale.
#   bench/say/short_request.sh [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build/, RUNS to 40. Needs espeak-ng and python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-40}
say=$build/app/vemora-say

for tool in "$say" espeak-ng python3; do
  if ! command -v "$tool" >/dev/null; then
    echo "short_request: $tool is missing" >&2
    exit 1
  fi
done

python3 - "$say" "$runs" <<'PY'
import os, statistics, subprocess, sys, tempfile, time

say, runs = sys.argv[1], int(sys.argv[2])
text = "你好，今天天气很好。"
with tempfile.TemporaryDirectory() as folder:
    commands = {
        "vemora-say -o": [say, "-o", os.path.join(folder, "say.wav"), text],
        "espeak-ng -w": ["espeak-ng", "-v", "cmn-latn-pinyin", "-w", os.path.join(folder, "espeak.wav"), text],
        "vemora-say --split": [say, "--split", text],
    }
    times = {name: [] for name in commands}
    for command in commands.values():  # warm: modules in place, files in cache
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    for _ in range(runs):
        for name, command in commands.items():
            start = time.monotonic()
            subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
            times[name].append(time.monotonic() - start)

median = {name: 1000 * statistics.median(values) for name, values in times.items()}
print(f"one short sentence ({text}), median of {runs} alternating runs:")
for name, ms in median.items():
    print(f"  {name:20s} {ms:6.1f} ms")
ratio = median["vemora-say -o"] / median["espeak-ng -w"]
print(f"  ratio vemora-say -o / espeak-ng -w: {ratio:.2f} (goal: at most 1.2)")
PY
