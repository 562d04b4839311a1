#!/usr/bin/env bash
# Builds and runs examples/consumer against the installed package
# (find_package) or through add_subdirectory. Usage:
#   consumer.sh install|subdirectory <source dir> <build dir>
set -euo pipefail
mode=$1 src=$2 build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ "$mode" = install ]; then
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  for f in include/surfquery/IntManager.h include/surfquery/IntObj.h include/surfquery/surfquery.hpp \
           share/surfquery/shaders/encodevs.glsl \
           lib/cmake/surfquery/surfqueryConfig.cmake lib/cmake/surfquery/surfqueryConfigVersion.cmake \
           lib/pkgconfig/surfquery.pc; do
    [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
  done
  PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig" pkg-config --cflags --libs surfquery
  cmake -S "$src/examples/consumer" -B "$work/b" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
else
  cmake -S "$src/examples/consumer" -B "$work/b" -DSURFQUERY_SOURCE_DIR="$src" >/dev/null
fi
cmake --build "$work/b" -j 4 >/dev/null
cd "$work/b"
./consumer
echo "1 passed, 0 failed"
