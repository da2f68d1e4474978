#!/usr/bin/env bash
# How quickly vemora-say stops on Ctrl-C in the middle of a long sentence:
# SIGINT is sent while the sentence is being synthesised, and the time until
# the process has exited (partial file removed) is measured. Also prints how
# long the whole sentence takes, which is what a stop would cost without
# abandoning the synthesis. Goal: median under 100 ms.
#   bench/say/stop_latency.sh [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build/, RUNS to 15. Needs python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-15}
say=$build/app/vemora-say

python3 - "$say" "$runs" <<'PY'
import glob, os, signal, statistics, subprocess, sys, tempfile, time

say, runs = sys.argv[1], int(sys.argv[2])
# One sentence (no "。") that takes seconds to synthesise.
text = "今天天气很好我们一起去公园散步吧" * 200

with tempfile.TemporaryDirectory() as folder:
    out = os.path.join(folder, "x.wav")
    partial = os.path.join(folder, ".x.wav.*.part")
    start = time.monotonic()
    subprocess.run([say, "-o", out, "--", text], check=True)
    whole = time.monotonic() - start
    os.remove(out)

    stops = []
    for _ in range(runs):
        run = subprocess.Popen([say, "-o", out, "--", text], stderr=subprocess.DEVNULL)
        while not glob.glob(partial):
            time.sleep(0.001)
        time.sleep(0.3)  # well inside the sentence's synthesis
        sent = time.monotonic()
        run.send_signal(signal.SIGINT)
        run.wait()
        stops.append(time.monotonic() - sent)
        if run.returncode != 128 + signal.SIGINT:
            sys.exit(f"stop_latency: exit status {run.returncode}, not {128 + signal.SIGINT}")
        if glob.glob(partial) or os.path.exists(out):
            sys.exit("stop_latency: a file was left behind")

ms = sorted(1000 * s for s in stops)
print(f"whole sentence: {1000 * whole:.0f} ms ({len(text)} characters)")
print(f"SIGINT to exit over {runs} runs: median {statistics.median(ms):.1f} ms, "
      f"min {ms[0]:.1f} ms, max {ms[-1]:.1f} ms (goal: median under 100 ms)")
PY
