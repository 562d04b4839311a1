#!/usr/bin/env bash
# meshprobe on the shipped torus knot, headless (no DISPLAY: the tool draws
# through EGL with no X server): every kind, one pixel. Checks the exit code,
# every picture and its size, coverage at the pixel, a unit normal there, one
# principal curvature equal to the tube's 1 / 0.3, and that it drew through EGL;
# then bad input (missing file, unknown kind, index out of range, empty mesh,
# GLSL error with its log), each a message and exit code 1.
# Usage: meshprobe.sh <path to meshprobe> <mesh>
set -euo pipefail
tool=$1
mesh=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
unset DISPLAY
W=320 H=240 PX=160 PY=150
fail() { echo "FAIL: $*"; echo "--- stdout"; cat "$work/out"; echo "--- stderr"; cat "$work/err"; exit 1; }
rc=0
"$tool" "$mesh" --weld --size $W $H --kinds depth,normal,tangents,curvature,tensor2,tensor3,texcoord \
  --pixel $PX $PY --out "$work/pics" >"$work/out" 2>"$work/err" || rc=$?
[ "$rc" = 0 ] || fail "exit code $rc"
for name in depth normal tangent binormal texcoord mean_curvature gaussian_curvature principal_directions \
  tensor2_e tensor2_f tensor2_g tensor3_a tensor3_b tensor3_c tensor3_d; do
  f="$work/pics/$name.png"
  [ -f "$f" ] || fail "no $name.png"
  size=$(identify -format "%w %h" "$f")
  [ "$size" = "$W $H" ] || fail "$name.png is $size, not $W $H"
done
# The normal picture shows the surface: many colours besides the background.
colours=$(identify -format "%k" "$work/pics/normal.png")
[ "$colours" -gt 500 ] || fail "normal.png has only $colours colours"
grep -q "^pixel ($PX, $PY): covered" "$work/out" || fail "pixel ($PX, $PY) not covered"
# The pixel's normal is interpolated across a triangle between unit vertex
# normals about 9 degrees apart (40 segments around the tube); at a
# triangle's centre that leaves a length of about 0.996.
awk '/normal +\|n\| =/ { n = $4; ok = (n > 0.994 && n < 1.0005) } END { exit ok ? 0 : 1 }' "$work/out" \
  || fail "normal at the pixel is not of unit length"
# One principal curvature of a tube of radius 0.3 is 1 / 0.3 in magnitude.
awk '$1 == "curvature" && ($2 == "k1" || $2 == "k2") { k = $4 < 0 ? -$4 : $4; if (k > 3.2 && k < 3.45) ok = 1 }
     END { exit ok ? 0 : 1 }' "$work/out" || fail "no principal curvature near 1/0.3 at the pixel"
grep -q "^context: EGL surfaceless, $W x $H pbuffer (no display)" "$work/out" || fail "not drawn through EGL"
# Bad input: a message and a non-zero exit, never a crash.
printf 'v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n' >"$work/range.obj"
printf 'ply\nformat ascii 1.0\nelement vertex 0\nproperty float x\nproperty float y\nproperty float z\nend_header\n' \
  >"$work/empty.ply"
printf 'VSDEFORM fPreVSDeform( VSDEFORM In )\n{\n    return In + 1;\n}\n' >"$work/bad.glsl"
for args in "$work/missing.obj" "$mesh --kinds depth,colour" "$work/range.obj" "$work/empty.ply" \
  "$mesh --kinds depth --size 64 64 --deform $work/bad.glsl"; do
  rc=0
  # shellcheck disable=SC2086
  "$tool" $args --out "$work/bad" >"$work/out" 2>"$work/err" || rc=$?
  [ "$rc" = 1 ] || fail "'$args' exited with $rc"
  grep -q "^meshprobe: " "$work/err" || fail "'$args' printed no message"
done
# The last one failed in the GLSL compiler: its log is printed.
grep -q "SetPreVSDeform failed" "$work/err" && grep -qi "error" <(tail -n +2 "$work/err") \
  || fail "no GLSL build log for the bad deformation"

echo "1 passed, 0 failed"
