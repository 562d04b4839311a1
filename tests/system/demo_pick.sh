#!/usr/bin/env bash
# pickdemo's picking as a person uses it: the pointer is moved over the
# window with xdotool and the demo's stdout is read after each move.
# "Selected model!" must follow every position whose pixel centre lies inside
# the triangle (its interior, and just inside each edge) and no position
# outside it (the exterior, and just outside each edge).
# Usage: demo_pick.sh <path to pickdemo>
set -euo pipefail
demo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_app.sh"
open_window_session readonly
fail() { echo "FAIL: $*"; echo "--- stdout (folded)"; uniq -c "$work/out" | head -20; echo "--- stderr"; cat "$work/err"; exit 1; }
start_window "^$demo\$" "$work/out" "$work/err" "$demo" || fail "no pickdemo window: $start_window_why"

# Pointer positions from the demo's camera: 60-degree fovy, aspect 1, eye at
# (0, 0, 5) looking at the origin, window 600 x 600 at screen (0, 0) (no
# window manager, so the client area starts at the screen's corner). A
# vertex (x, y, 0) lands at column 300 + 300 x f / 5, row 300 - 300 y f / 5
# (rows from the top), f = 1 / tan(30 degrees). Pixel (c, r) is inside when
# its centre (c + 0.5, r + 0.5) is on the inner side of all three edges.
# For each edge the pixels next to its midpoint whose centres lie closest to
# it, at least 0.05 pixel away on either side, are its "just inside" and
# "just outside" positions.
awk 'BEGIN {
  f = 1 / (sin(3.14159265358979 / 6) / cos(3.14159265358979 / 6));
  split("-2 2 0", X, " "); split("-2 -1 2", Y, " ");
  for (i = 1; i <= 3; i++) { sx[i] = 300 + 300 * X[i] * f / 5; sy[i] = 300 - 300 * Y[i] * f / 5 }
  # signed distance of a point to edge e (positive inside), in pixels
  for (e = 1; e <= 3; e++) {
    a = e; b = e % 3 + 1; c = b % 3 + 1;
    nx[e] = -(sy[b] - sy[a]); ny[e] = sx[b] - sx[a];
    l = sqrt(nx[e] * nx[e] + ny[e] * ny[e]); nx[e] /= l; ny[e] /= l;
    if ((sx[c] - sx[a]) * nx[e] + (sy[c] - sy[a]) * ny[e] < 0) { nx[e] = -nx[e]; ny[e] = -ny[e] }
    ox[e] = sx[a]; oy[e] = sy[a];
  }
  printf "in %d %d interior\n", int((sx[1] + sx[2] + sx[3]) / 3), int((sy[1] + sy[2] + sy[3]) / 3);
  print "out 20 20 exterior-top-left"; print "out 580 580 exterior-bottom-right";
  for (e = 1; e <= 3; e++) {
    b = e % 3 + 1; mx = (sx[e] + sx[b]) / 2; my = (sy[e] + sy[b]) / 2;
    bin = 1e9; bout = -1e9;
    for (dx = -3; dx <= 3; dx++) for (dy = -3; dy <= 3; dy++) {
      cx = int(mx) + dx; cy = int(my) + dy; px = cx + 0.5; py = cy + 0.5;
      d = 1e9; for (k = 1; k <= 3; k++) { s = (px - ox[k]) * nx[k] + (py - oy[k]) * ny[k]; if (s < d) d = s }
      de = (px - ox[e]) * nx[e] + (py - oy[e]) * ny[e];
      if (d >= 0.05 && d < bin) { bin = d; ix = cx; iy = cy }
      if (de <= -0.05 && de > bout) { bout = de; ux = cx; uy = cy }
    }
    printf "in %d %d just-inside-edge-%d(%.2fpx)\n", ix, iy, e, bin;
    printf "out %d %d just-outside-edge-%d(%.2fpx)\n", ux, uy, e, -bout;
  }
}' >"$work/positions"

selections() { grep -c 'Selected model!' "$work/out" || true; }
sleep 1
passed=0
while read -r want x y label; do
  xdotool mousemove "$x" "$y"
  sleep 1.0 # frames drawn before the move reached the demo are left behind
  before=$(selections)
  sleep 0.8
  new=$(( $(selections) - before ))
  kill -0 "$pid" 2>/dev/null || fail "pickdemo exited"
  if [ "$want" = in ]; then
    [ "$new" -gt 0 ] || fail "no selection at ($x, $y), $label"
  else
    [ "$new" -eq 0 ] || fail "$new selections at ($x, $y), $label"
  fi
  echo "ok: ($x, $y) $label: $new new selections"
  passed=$((passed + 1))
done <"$work/positions"
echo "$passed passed, 0 failed"
