#!/usr/bin/env bash
# vemora-say -o against espeak-ng -w on the same long Chinese text (about
# 20,000 characters): wall time of each, median of alternating runs, their
# ratio (goal: at most 1.1), the ratio of the processor time they used, and
# each one's peak memory (maximum resident set).
#   bench/say/say_vs_espeak.sh [BUILD_DIR] [SENTENCES] [RUNS]
# BUILD_DIR defaults to build/, SENTENCES to 1200 (17 characters each), RUNS
# to 5. Needs espeak-ng (Debian package espeak-ng), python3 and sox.
#
# espeak-ng speaks with the eSpeak voice behind vemora-say's default voice
# (xiaoyan: cmn-latn-pinyin+f2, whose breath noise costs eSpeak about 8%
# more than the plain voice), so the difference is the work vemora-say adds:
# the reading front end, a session per sentence, resampling to 16 kHz (on a
# second thread while eSpeak renders) and the sound file. Resampling costs
# about a fifth of eSpeak's own work, so the wall-time goal needs the second
# core free; on a machine busy with other work the wall-time ratio moves
# towards the processor-time ratio.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
sentences=${2:-1200}
runs=${3:-5}
say=$build/app/vemora-say
espeak_voice=cmn-latn-pinyin+f2

for tool in "$say" espeak-ng python3 soxi; do
  if ! command -v "$tool" >/dev/null; then
    echo "say_vs_espeak: $tool is missing" >&2
    exit 1
  fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Sentences of eight common words each, the same text on every run.
python3 - "$sentences" >"$work/long.txt" <<'PY'
import random, sys
random.seed(20240607)
words = ("我们 今天 天气 很好 学习 中文 语音 合成 程序 测试 朋友 北京 上海 时间 "
         "电脑 音乐 喜欢 工作 城市 公园 晚上 早上 一起 认真").split()
print("".join("".join(random.choice(words) for _ in range(8)) + "。" for _ in range(int(sys.argv[1]))))
PY

# Alternating runs; each run is the only child of its own measurer, so
# RUSAGE_CHILDREN's peak is that run's peak.
python3 - "$work" "$runs" "$say" "$espeak_voice" <<'PY'
import os, resource, statistics, subprocess, sys, time

work, runs, say, voice = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
text = os.path.join(work, "long.txt")
commands = {
    "vemora-say -o x.wav -f long.txt": [say, "-o", os.path.join(work, "say.wav"), "-f", text],
    f"espeak-ng -v {voice} -w y.wav -f long.txt": ["espeak-ng", "-v", voice, "-w", os.path.join(work, "espeak.wav"), "-f", text],
}
measurer = ("import resource, subprocess, sys, time\n"
            "start = time.monotonic()\n"
            "subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)\n"
            "usage = resource.getrusage(resource.RUSAGE_CHILDREN)\n"
            "print(time.monotonic() - start, usage.ru_utime + usage.ru_stime, usage.ru_maxrss)\n")

def measure(command):
    out = subprocess.run([sys.executable, "-c", measurer, *command], check=True, capture_output=True, text=True).stdout
    seconds, cpu, kb = out.split()
    return float(seconds), float(cpu), int(kb)

# A first run of each puts the modules and voice data in place and in cache.
warm = os.path.join(work, "warm.wav")
subprocess.run([say, "-o", warm, "你好。"], check=True, stdout=subprocess.DEVNULL)
subprocess.run(["espeak-ng", "-v", voice, "-w", warm, "你好。"], check=True, stdout=subprocess.DEVNULL)

times = {name: [] for name in commands}
cpu = {name: [] for name in commands}
peaks = {name: 0 for name in commands}
for _ in range(runs):
    for name, command in commands.items():
        seconds, processor, kb = measure(command)
        times[name].append(seconds)
        cpu[name].append(processor)
        peaks[name] = max(peaks[name], kb)

def seconds_of_speech(path):
    return subprocess.run(["soxi", "-D", path], capture_output=True, text=True).stdout.strip() or "?"

print(f"text: {os.path.getsize(text)} bytes, {len(open(text, encoding='utf-8').read().strip())} characters; "
      f"median of {runs} alternating runs")
speech = [seconds_of_speech(os.path.join(work, "say.wav")), seconds_of_speech(os.path.join(work, "espeak.wav"))]
medians = {}
for (name, values), audio in zip(times.items(), speech):
    medians[name] = statistics.median(values)
    print(f"  {name:52s} {medians[name]:7.3f} s  {statistics.median(cpu[name]):7.3f} s CPU  "
          f"{peaks[name]:8d} KB peak  {audio:>12s} s of speech")
say_name, espeak_name = list(commands)
print(f"time ratio vemora-say / espeak-ng: {medians[say_name] / medians[espeak_name]:.2f} (goal: at most 1.1)")
print(f"processor time ratio: {statistics.median(cpu[say_name]) / statistics.median(cpu[espeak_name]):.2f}")
with open("/proc/loadavg") as load:
    print(f"load average while measuring: {load.read().split()[0]} (on {os.cpu_count()} cores)")
print(f"peak memory: vemora-say {peaks[say_name]} KB, espeak-ng {peaks[espeak_name]} KB, "
      f"ratio {peaks[say_name] / peaks[espeak_name]:.2f}")
PY
