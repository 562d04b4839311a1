#!/usr/bin/env bash
# pickdemo's window and scene: a 600 x 600 window at (0, 0) titled with the
# program's invocation name, the start-up line on stdout, and the gradient
# triangle on screen. Usage: demo_window.sh <path to pickdemo>
set -euo pipefail
demo=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/window_app.sh"
open_window_session readonly
fail() { echo "FAIL: $*"; echo "--- stdout"; head -5 "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }
start_window "^$demo\$" "$work/out" "$work/err" "$demo" || fail "no window titled $demo: $start_window_why"
geometry=$(xdotool getwindowgeometry "$win")
echo "$geometry" | grep -q "Position: 0,0" || fail "window not at (0, 0): $geometry"
echo "$geometry" | grep -q "Geometry: 600x600" || fail "window not 600x600: $geometry"
sleep 1
head -n 1 "$work/out" | grep -Eq '^Status: Using GLEW [0-9]+\.[0-9]+\.[0-9]+$' || fail "no start-up line"
import -window root "$work/shot.png"
pixel() { convert "$work/shot.png" -format "%[fx:int(255*r)] %[fx:int(255*g)] %[fx:int(255*b)]" -crop "1x1+$1+$2" info:; }
# Projected corners (60 degrees, eye at z = 5): (-2,-2) -> (92, 508),
# (2,-1) -> (508, 404), (0,2) -> (300, 92). Colours are clamped vertex
# colours: black at the lower-left corner, white at the other two.
inside=$(pixel 320 300); near_top=$(pixel 300 100); outside=$(pixel 20 20); below=$(pixel 300 560)
read -r r g b <<<"$inside"; [ "$r" -gt 40 ] && [ "$r" = "$g" ] && [ "$g" = "$b" ] || fail "inside pixel not grey: $inside"
read -r r g b <<<"$near_top"; [ "$r" -gt 230 ] || fail "top vertex not white: $near_top"
[ "$outside" = "0 0 0" ] || fail "outside pixel not black: $outside"
[ "$below" = "0 0 0" ] || fail "pixel below the triangle not black: $below"
echo "window $geometry; inside $inside, top $near_top, outside $outside"
echo "1 passed, 0 failed"
