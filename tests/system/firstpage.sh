#!/usr/bin/env bash
# The README's first page as a person runs it: the program opens its GLFW
# window on a private Xvfb display, the pointer is moved over it with
# xdotool, and each line the program prints is checked against a ray cast of
# the unit sphere it shows (camera of main.cpp: glFrustum(-0.05, 0.05, -0.05,
# 0.05, 0.1, 10), sphere centre 3 in front of the eye, window 400 x 400):
# depth, normal, k1 = k2 = 1 and the triangle's cell. A pixel beside the
# sphere prints nothing.
# The README's first C++ block must be main.cpp as it stands.
# Usage: firstpage.sh <path to firstpage>
set -euo pipefail
exe=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
awk '/^```cpp$/ { on = 1; next } on && /^```$/ { exit } on' "$here/../../README.md" |
  diff - "$here/../../examples/firstpage/main.cpp" >/dev/null ||
  { echo "FAIL: the README's first page is not examples/firstpage/main.cpp"; exit 1; }
source "$here/window_app.sh"
open_window_session readonly
fail() { echo "FAIL: $*"; echo "--- stdout"; tail -5 "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }
start_window '^surfquery first page$' "$work/out" "$work/err" "$exe" || fail "$start_window_why"

# Waits for the line of pixel x y (rows from the top); prints it.
line_of() {
  for _ in $(seq 1 300); do
    l=$(grep "^pixel $1 $2: " "$work/out" | tail -n 1 || true)
    [ -n "$l" ] && { echo "$l"; return 0; }
    sleep 0.1
  done
  return 1
}
passed=0
for p in "200 200" "260 170" "140 250" "200 110"; do
  set -- $p
  xdotool mousemove --window "$win" "$1" "$2"
  l=$(line_of "$1" "$2") || fail "no line for pixel $1 $2"
  echo "$l"
  echo "$l" | awk -v x="$1" -v y="$2" '{
    # the ray through the pixel centre, and where it meets the sphere
    dx = ((x + 0.5) / 200 - 1) * 0.05; dy = (1 - (y + 0.5) / 200) * 0.05; dz = -0.1;
    a = dx * dx + dy * dy + dz * dz; b = 2 * 3 * dz; c = 9 - 1;
    t = (-b - sqrt(b * b - 4 * a * c)) / (2 * a);
    px = t * dx; py = t * dy; pz = t * dz;
    n = 0.1; f = 10; ndc = ((f + n) / (f - n) * pz + 2 * f * n / (f - n)) / pz;
    depth = (ndc + 1) / 2;
    e = 0; bad = "";
    if (($5 - depth) ^ 2 > 1e-8) bad = bad " depth " depth;
    if (($7 - px) ^ 2 + ($8 - py) ^ 2 + ($9 - pz - 3) ^ 2 > 1e-4) bad = bad " normal " px " " py " " pz + 3;
    if (($11 - 1) ^ 2 > 4e-4 || ($13 - 1) ^ 2 > 4e-4) bad = bad " k1 = k2 = 1";
    # The triangle: the sphere cell (ring i, sector j) of the hit, from the
    # list order of main.cpp (96 triangles round each pole, two per cell
    # between), to within one cell of the faceted sphere.
    R = 48; S = 96; PI = 3.14159265358979;
    i = int(atan2(sqrt(px * px + (pz + 3) ^ 2), py) / PI * R);
    j = int((atan2(-(pz + 3), px) / (2 * PI) + 1) * S) % S;
    k = $15;
    if (k < S) { ti = 0; tj = k } else if (k < S + (R - 2) * 2 * S) { ti = 1 + int((k - S) / (2 * S)); tj = int(((k - S) % (2 * S)) / 2) }
    else { ti = R - 1; tj = k - S - (R - 2) * 2 * S }
    dj = (tj - j + S) % S; if (dj > S / 2) dj = S - dj;
    if ($14 != "triangle" || (ti - i) ^ 2 > 1 || dj > 1) bad = bad " a triangle of cell " i " " j " (got " ti " " tj ")";
    if (bad != "") { print "expected" bad; exit 1 }
  }' || fail "pixel $1 $2 differs from the sphere"
  passed=$((passed + 1))
done
# Beside the sphere: no line.
xdotool mousemove --window "$win" 10 10
sleep 1
grep -q '^pixel 10 10: ' "$work/out" && fail "a line for pixel 10 10, which shows no surface"
echo "$((passed + 1)) passed, 0 failed"
