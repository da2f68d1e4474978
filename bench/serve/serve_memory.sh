#!/usr/bin/env bash
# vemora-serve's peak memory under eight requests at once, each as costly as
# the audio cap lets it be:
#   1. the text the cap is for: 8 KiB of digits at the lowest speed (which
#      would give 128 MB of WAV), refused 413 before any synthesis;
#   2. the most audio an answer may carry: digits before "%", the wordiest
#      characters measured, at the lowest speed, as many as the bound takes
#      under the default cap (300 s of audio), all eight rendered at once;
#   3. 64 connections at once (the default cap in all) each sending 4 MB of
#      a chunked body's framing that never ends, half as a chunk extension,
#      half as a trailer: each is read up to the cap of what one connection
#      holds unparsed (80 KiB) and answered 413.
# Prints the server's peak resident memory (VmHWM) after each, against the
# goal of 200 MB, and the load average (the machine may be shared).
#
#   bench/serve/serve_memory.sh [BUILD_DIR]     (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
serve=$build/app/vemora-serve
[ -x "$serve" ] || { echo "serve_memory: build vemora-serve first ($serve)" >&2; exit 1; }
command -v curl >/dev/null || { echo "serve_memory: needs curl" >&2; exit 1; }

work=$(mktemp -d)
server_pid=""
cleanup() {
  [ -z "$server_pid" ] || kill -TERM "$server_pid" 2>/dev/null || true
  [ -z "$server_pid" ] || wait "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
chmod 700 "$work"
mkdir -m 700 "$work/runtime"

# Eight synthesis processes, so the eight answers are made side by side; all
# 64 connections from one address.
XDG_RUNTIME_DIR=$work/runtime "$serve" --port 0 --synthesis-processes 8 --max-connections-per-address 64 \
  >"$work/out" 2>"$work/err" &
server_pid=$!
for _ in $(seq 600); do
  grep -q listening "$work/out" 2>/dev/null && break
  sleep 0.1
done
port=$(sed -n 's/.*:\([0-9]*\)$/\1/p' "$work/out")
[ -n "$port" ] || { echo "serve_memory: vemora-serve did not start: $(cat "$work/err")" >&2; exit 1; }

peak() { awk '/VmHWM/ { printf "%.1f MB", $2 * 1024 / 1e6 }' "/proc/$server_pid/status"; }
helpers() {
  local total=0 pid kb
  for pid in $(cat "/proc/$server_pid/task/"*/children 2>/dev/null); do
    kb=$(awk '/VmHWM/ { print $2 }' "/proc/$pid/status" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  awk -v kb="$total" 'BEGIN { printf "%.1f MB", kb * 1024 / 1e6 }'
}

# Sends the text in FILE eight times at once as a multipart form at spd 0;
# prints the statuses.
eight() {
  local file=$1 i
  for i in $(seq 8); do
    curl -s -o "$work/answer$i" -w '%{http_code}\n' -F "text=<$file" -F spd=0 -F lan=zh \
      "http://127.0.0.1:$port/text2audio" &
  done
  wait
}

echo "vemora-serve --synthesis-processes 8, on $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "after start-up:                     server peak $(peak)"

head -c 8192 /dev/zero | tr '\0' '7' >"$work/digits"
statuses=$(eight "$work/digits" | sort | uniq -c | tr -s ' \n' ' ')
echo "8 x 8 KiB of digits at spd 0:       server peak $(peak)   answers:$statuses"

: >"$work/percent"
for _ in $(seq 100); do printf '1%%' >>"$work/percent"; done
statuses=$(eight "$work/percent" | sort | uniq -c | tr -s ' \n' ' ')
largest=$(stat -c %s "$work"/answer* | sort -n | tail -1)
echo "8 x 200 characters of \"1%\" at spd 0: server peak $(peak)   answers:$statuses  largest $((largest / 1000)) kB"
echo "synthesis processes' peaks, summed: $(helpers)"

# Sends a chunked POST whose framing never ends: PREFIX, then 4 MB of "a" (a
# chunk extension after "1;", a trailer's value after "X-Pad: "); prints the
# answer's status line.
endless() {
  local prefix=$1 fd
  exec {fd}<>"/dev/tcp/127.0.0.1/$port"
  printf 'POST /text2audio HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nTransfer-Encoding: chunked\r\n\r\n%s' \
    "$port" "$prefix" >&$fd
  head -c 4000000 /dev/zero | tr '\0' a >&$fd 2>/dev/null || true
  timeout 30 head -n 1 <&$fd | tr -d '\r' || true
  exec {fd}>&-
}
# The peak so far is forgotten (Linux: 5 in clear_refs), so this one shows.
echo 5 >"/proc/$server_pid/clear_refs" 2>/dev/null || echo "serve_memory: the peak below includes the above" >&2
senders=()
for i in $(seq 64); do
  if ((i % 2)); then endless '1;' >"$work/endless$i" & else endless $'1\r\nx\r\n0\r\nX-Pad: ' >"$work/endless$i" & fi
  senders+=($!)
done
wait "${senders[@]}"
statuses=$(cat "$work"/endless* | sort | uniq -c | tr -s ' \n' ' ')
echo "64 x 4 MB of endless chunk framing: server peak $(peak)   answers:$statuses"
echo "goal: the server's peak below 200 MB; load average at end $(cut -d' ' -f1-3 /proc/loadavg)"
