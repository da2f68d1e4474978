#!/usr/bin/env bash
# How quickly sd_vemora falls silent on Speech Dispatcher's STOP in the
# middle of a long text, driven through its pipes as the server drives it.
# Server audio: the time from STOP until "703 STOP", after which no audio
# block comes (the server drops what it still holds itself), and the audio
# blocks that still came after STOP. Own playback (SDL's disk driver, real
# time): the time from STOP until "703 STOP"; the stream is freed before
# that event is sent, so the sound ends no later. Goal: median under 50 ms.
#   bench/sd/stop_silence.sh [BUILD_DIR] [RUNS]
# BUILD_DIR defaults to build/, RUNS to 15. Needs python3.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-15}

python3 - "$build/app/sd_vemora" "$runs" <<'PY'
import os, statistics, subprocess, sys, tempfile, time

module, runs = sys.argv[1], int(sys.argv[2])
text = "<speak>" + "这是一段很长的文字，用来试一试在中间停下来的时候会不会马上安静，" * 40 + "完了。</speak>"
settings = ("pitch=0\npitch_range=0\nrate=0\nvolume=100\npunctuation_mode=none\nspelling_mode=off\n"
            "cap_let_recogn=none\nvoice=female1\nlanguage=zh\nsynthesis_voice=NULL\n")


class Module:
    def __init__(self, folder, server_audio):
        config = os.path.join(folder, "vemora.conf")
        with open(config, "w") as f:
            f.write("VemoraServerAudio %s\n" % ("yes" if server_audio else "no"))
        env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.path.join(folder, "sound.raw"))
        self.p = subprocess.Popen([module, config], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=env)
        self.send("INIT\n")
        self.reply()

    def send(self, text):
        self.p.stdin.write(text.encode())
        self.p.stdin.flush()

    def line(self):
        line = self.p.stdout.readline()
        if not line:
            raise SystemExit("sd_vemora ended")
        return line.rstrip(b"\n")

    def reply(self):
        while True:
            line = self.line()
            if len(line) >= 4 and line[:3].isdigit() and line[3:4] == b" ":
                return line.decode("utf-8", "replace")

    def block(self, command, body):
        self.send(command + "\n")
        self.reply()
        self.send(body + ".\n")
        return self.reply()


def measure(server_audio):
    times, late_blocks = [], []
    with tempfile.TemporaryDirectory() as folder:
        m = Module(folder, server_audio)
        if not server_audio:
            m.block("AUDIO", "audio_output_method=server\n")  # refused
        m.block("AUDIO", "audio_output_method=%s\n" % ("server" if server_audio else "alsa"))
        for _ in range(runs):
            m.block("SET", settings)
            assert m.block("SPEAK", text + "\n") == "200 OK SPEAKING"
            # Well into the speech: a few blocks handed over, or 300 ms played.
            if server_audio:
                blocks = 0
                while blocks < 4:
                    blocks += m.reply() == "705 AUDIO"
            else:
                assert m.reply() == "701 BEGIN"
                time.sleep(0.3)
            sent = time.monotonic()
            m.send("STOP\n")
            late = 0
            while True:
                event = m.reply()
                if event == "705 AUDIO":
                    late += 1
                elif event in ("703 STOP", "702 END"):
                    break
            times.append((time.monotonic() - sent) * 1000)
            late_blocks.append(late)
            if event != "703 STOP":
                raise SystemExit("the speech ended by itself before STOP took effect")
        m.send("QUIT\n")
        m.reply()
        m.p.wait()
    return times, late_blocks


load = os.getloadavg()
print("load average: %.2f %.2f %.2f" % load)
for name, server in (("server audio (705)", True), ("own playback (SDL disk)", False)):
    times, late = measure(server)
    times.sort()
    print("%-24s STOP to 703 STOP: median %.1f ms, 90%% %.1f ms, max %.1f ms over %d runs; "
          "audio blocks after STOP: median %d, max %d"
          % (name, statistics.median(times), times[int(len(times) * 0.9) - 1], times[-1], len(times),
             statistics.median(late), max(late)))
    print("  goal (median under 50 ms): %s" % ("met" if statistics.median(times) < 50 else "NOT met"))
PY
