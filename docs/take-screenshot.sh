#!/usr/bin/env bash
# Takes docs/main-window.png: starts the program on a virtual X display
# (no window manager, so no title bar) and keeps the window's client area.
#   docs/take-screenshot.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-$root/build}/app/vemora
out=$root/docs/main-window.png

inner=$(mktemp)
trap 'rm -f "$inner"' EXIT
cat >"$inner" <<INNER
#!/usr/bin/env bash
set -euo pipefail
SDL_AUDIODRIVER=dummy "$program" &
pid=\$!
sleep 4
# An 800 x 600 screen centres the 500 x 430 window at 150, 85.
import -window root -crop 494x405+150+85 +repage "$out"
# The audio library's SDL takes over SIGTERM, so end the program for sure.
kill -KILL \$pid
wait \$pid 2>/dev/null || true
INNER
chmod +x "$inner"
xvfb-run -a -s "-screen 0 800x600x24" "$inner"
echo "wrote $out"
