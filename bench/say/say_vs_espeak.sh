#!/usr/bin/env bash
# vemora-say -o against espeak-ng -w on the same long Chinese text: wall time
# of each, their ratio and each one's peak memory (maximum resident set).
#   bench/say/say_vs_espeak.sh [BUILD_DIR] [SENTENCES]
# BUILD_DIR defaults to build/, SENTENCES to 400. Needs espeak-ng (Debian
# package espeak-ng), python3 and sox.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
sentences=${2:-400}
say=$build/app/vemora-say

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

# One measured run: prints "seconds kilobytes". Each run is the only child
# of its own measurer, so RUSAGE_CHILDREN's peak is that run's peak.
measure() {
  python3 - "$@" >"$work/time" 2>"$work/stderr" <<'PY' || {
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL)
elapsed = time.monotonic() - start
print(f"{elapsed:.3f} {resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss}")
PY
    echo "say_vs_espeak: failed: $*" >&2
    cat "$work/stderr" >&2
    exit 1
  }
  cat "$work/time"
}

# A first run of each puts the modules and voice data in place and in cache.
measure "$say" -o "$work/warm.wav" -- "你好。" >/dev/null
measure espeak-ng -v cmn-latn-pinyin -w "$work/warm.wav" "你好。" >/dev/null

read -r say_seconds say_kb < <(measure "$say" -o "$work/say.wav" -f "$work/long.txt")
read -r espeak_seconds espeak_kb < <(measure espeak-ng -v cmn-latn-pinyin -w "$work/espeak.wav" -f "$work/long.txt")

seconds_of() { soxi -D "$1" 2>/dev/null || echo "?"; }
printf 'text: %s sentences, %s bytes\n' "$sentences" "$(wc -c <"$work/long.txt")"
printf '%-34s %8s s  %8s KB peak  %10s s of speech\n' \
  "vemora-say -o x.wav -f long.txt" "$say_seconds" "$say_kb" "$(seconds_of "$work/say.wav")" \
  "espeak-ng -w y.wav -f long.txt" "$espeak_seconds" "$espeak_kb" "$(seconds_of "$work/espeak.wav")"
awk -v a="$say_seconds" -v b="$espeak_seconds" -v m="$say_kb" -v n="$espeak_kb" 'BEGIN {
  if (b > 0) printf "time ratio vemora-say / espeak-ng: %.2f\n", a / b
  if (n > 0) printf "peak memory ratio: %.2f\n", m / n
}'
