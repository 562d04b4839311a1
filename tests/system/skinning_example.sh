#!/usr/bin/env bash
# The skinning example as a person uses it, on a private Xvfb display: the
# window opens and shows the lit tube; with the pose frozen at t = 0 (the
# first two bones at rest) the pointer on the front of the tube at
# x = -0.5 picks a unit normal facing the camera, k1 = 1 / 0.3 around the
# tube and k2 = 0 along it; off the tube it picks nothing.
# Usage: skinning_example.sh <path to skinning>
set -euo pipefail
app=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_app.sh"
open_window_session
cd "$(dirname "$app")"
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }
start_window '^skinning$' "$work/out" "$work/err" "$app" --time 0 || fail "no skinning window: $start_window_why"
# Camera: 50-degree fovy, eye (0, 0.4, 4.6) looking along -z; the point
# (-0.5, 0, 0.3) lands at column 300 - 300 * 0.5 f / 4.3 = 225, row
# 300 + 300 * 0.4 f / 4.3 = 360 (rows from the top), f = 1 / tan(25 deg).
pick() { # x y: the line the example prints for that pixel
  xdotool mousemove "$1" "$2"
  for _ in $(seq 1 300); do
    line=$(grep "^pixel ($1, $2):" "$work/out" | tail -n 1 || true)
    [ -n "$line" ] && break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null || fail "the example exited"
  [ -n "$line" ] || fail "nothing printed for pixel ($1, $2)"
  echo "$line"
}
off=$(pick 20 20)
echo "$off" | grep -q "no surface" || fail "off the tube: $off"
on=$(pick 225 360)
# pixel (x, y): normal (nx, ny, nz) |n| = L; k1 K1 along (...); k2 K2 along (dx, dy, dz)
echo "$on" | awk '{
  gsub(/[(),;]/, " "); n = split($0, f, " ");
  for (i = 1; i <= n; i++) {
    if (f[i] == "normal") nz = f[i + 3]; else if (f[i] == "=") len = f[i + 1];
    else if (f[i] == "k1") k1 = f[i + 1]; else if (f[i] == "k2") { k2 = f[i + 1]; d2x = f[i + 3] }
  }
  ok = nz > 0.95 && len > 0.99 && len < 1.001 && k1 > 3.2 && k1 < 3.45 && k2 > -0.2 && k2 < 0.2 && (d2x > 0.95 || d2x < -0.95);
  exit ok ? 0 : 1 }' || fail "unexpected pick on the tube: $on"
import -window root "$work/shot.png"
pixel() { convert "$work/shot.png" -format "%[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
[ "$(pixel 240 350)" -gt 100 ] || fail "the tube is not drawn lit at (240, 350)"
[ "$(pixel 20 580)" -lt 60 ] || fail "the background is not dark at (20, 580)"
echo "off: $off"
echo "on: $on"
echo "1 passed, 0 failed"
