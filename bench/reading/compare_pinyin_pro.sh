#!/usr/bin/env bash
# Compares the reader with npm's pinyin-pro 3.29 on the everyday reading
# table and prints the scores per category (SHOW_MISSES=1 lists what each
# got wrong, SHOW_MISSES=tune only on the tuning rows). pinyin-pro is installed for this comparison only, into the
# build folder; the product and the tests never use it.
#   bench/reading/compare_pinyin_pro.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
table=$root/tests/reading/everyday_readings.tsv
npm_dir=$build/bench/reading/pinyin-pro
if [ ! -f "$npm_dir/node_modules/pinyin-pro/package.json" ]; then
  mkdir -p "$npm_dir"
  npm install --prefix "$npm_dir" --no-audit --no-fund --silent pinyin-pro@3.29 >/dev/null
fi
cmake --build "$build" --target reading_table >/dev/null
lines=$(mktemp)
trap 'rm -f "$lines"' EXIT
"$build/bench/reading/reading_table" "$table" >"$lines"
NODE_PATH=$npm_dir/node_modules node "$root/bench/reading/compare_pinyin_pro.js" "$table" "$lines"
