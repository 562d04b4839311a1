#!/usr/bin/env bash
# Runs pickdemo from a fresh machine: installs what is missing, configures
# and builds. With a display it just runs the demo. Without one it runs the
# demo under Xvfb, tours the pointer off the triangle, onto it and off again,
# prints the demo's output and saves a screenshot as build/pickdemo.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
BUILD_DIR=${SQ_BUILD_DIR:-build}
cd "$BUILD_DIR/bin"
if [ -n "${DISPLAY:-}" ]; then
  exec ./pickdemo "$@"
fi
source ../../scripts/xvfb.sh
log=$(mktemp)
./pickdemo "$@" >"$log" 2>&1 &
demo=$!
for _ in $(seq 1 100); do
  win=$(xdotool search --sync --onlyvisible --name pickdemo 2>/dev/null | head -n 1) && [ -n "$win" ] && break
  sleep 0.1
done
count() { grep -c 'Selected model!' "$log" || true; }
tour() { # x y label: frames printed during one second once the move has settled
  xdotool mousemove "$1" "$2"; sleep 0.5
  local before; before=$(count); sleep 1
  echo "pointer at ($1, $2), $3: $(( $(count) - before )) \"Selected model!\" lines in one second"
}
tour 20 20 "off the triangle"
tour 300 300 "on the triangle"
import -window root -crop 600x600+0+0 ../pickdemo.png
tour 580 580 "off again"
kill "$demo" 2>/dev/null || true
wait "$demo" 2>/dev/null || true
echo "---- pickdemo output (repeated lines folded) ----"
uniq -c "$log" | sed 's/^ *\([0-9]*\) \(.*\)/\2  (x\1)/'
echo "screenshot: $(cd ../.. && pwd)/$BUILD_DIR/pickdemo.png"
rm -f "$log"
