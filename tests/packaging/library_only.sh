#!/usr/bin/env bash
# The README's one-line library-only build, in a fresh folder: it configures
# without the test, benchmark and example packages, builds the library and
# nothing else, and installs.
# Usage: library_only.sh <source dir>
set -euo pipefail
src=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$src" -B "$work/b" -DSURFQUERY_LIBRARY_ONLY=ON >"$work/log" && cmake --build "$work/b" -j 4 >>"$work/log" ||
  { cat "$work/log"; exit 1; }
built=$(find "$work/b" -type f \( -name '*.a' -o -name '*.so*' -o -perm -u+x \) ! -path '*/CMakeFiles/*' | sed "s|$work/b/||" | sort)
[ "$built" = "libsurfquery.a" ] || { echo "built more than the library:"; echo "$built"; exit 1; }
cmake --install "$work/b" --prefix "$work/prefix" >/dev/null
[ -e "$work/prefix/lib/libsurfquery.a" ] || [ -e "$work/prefix/lib/x86_64-linux-gnu/libsurfquery.a" ] ||
  { echo "not installed"; exit 1; }
echo "1 passed, 0 failed"
