#!/usr/bin/env bash
# Runs the skinning example from a fresh machine: installs what is missing,
# configures and builds. With a display it just runs the example. Without
# one it runs it under Xvfb at one frozen pose, puts the pointer on the
# tube's bend and off it again, prints what the example printed and saves a
# screenshot as build/skinning.png.
set -euo pipefail
cd "$(dirname "$0")/../.."
bash scripts/build.sh
BUILD_DIR=${SQ_BUILD_DIR:-build}
cd "$BUILD_DIR/bin"
if [ -n "${DISPLAY:-}" ]; then
  exec ./skinning "$@"
fi
source ../../scripts/xvfb.sh
log=$(mktemp)
./skinning --time 2.2 >"$log" 2>&1 &
app=$!
for _ in $(seq 1 100); do
  win=$(xdotool search --sync --onlyvisible --name '^skinning$' 2>/dev/null | head -n 1) && [ -n "$win" ] && break
  sleep 0.1
done
xdotool mousemove 20 20; sleep 0.5
xdotool mousemove 252 248; sleep 1
import -window root -crop 600x600+0+0 ../skinning.png
kill "$app" 2>/dev/null || true
wait "$app" 2>/dev/null || true
echo "---- skinning output ----"
cat "$log"
echo "screenshot: $(cd ../.. && pwd)/$BUILD_DIR/skinning.png"
rm -f "$log"
