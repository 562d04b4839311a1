#!/usr/bin/env bash
# Builds examples/consumer against an installed prefix (install: with
# find_package; pkgconfig: with the compiler and pkg-config alone, after the
# prefix was moved and its GLSL files deleted) or through add_subdirectory,
# then runs it in a read-only folder that holds no GLSL file. The consumer
# checks the attribute and the normal it queries; the folder must stay empty.
# Usage: consumer.sh install|pkgconfig|subdirectory <source dir> <build dir>
set -euo pipefail
mode=$1 src=$2 build=$3
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
unset SURFQUERY_SHADER_DIR SURFQUERY_DUMP_DIR

install_prefix() {
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  for f in include/surfquery/IntManager.h include/surfquery/IntObj.h include/surfquery/surfquery.hpp \
           share/surfquery/shaders/encodevs.glsl \
           lib/cmake/surfquery/surfqueryConfig.cmake lib/cmake/surfquery/surfqueryConfigVersion.cmake \
           lib/pkgconfig/surfquery.pc; do
    [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
  done
  if find "$work/prefix/include" -name '*.h' | grep -v '/include/surfquery/\(IntManager\|IntObj\|Export\)\.h$'; then
    echo "internal headers installed"; exit 1
  fi
}

case $mode in
  install)
    install_prefix
    cmake -S "$src/examples/consumer" -B "$work/b" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
    cmake --build "$work/b" -j 4 >/dev/null
    exe=$work/b/consumer ;;
  pkgconfig)
    install_prefix
    mv "$work/prefix" "$work/moved"
    rm -rf "$work/moved/share/surfquery"
    export PKG_CONFIG_PATH="$work/moved/lib/pkgconfig"
    [ "$(pkg-config --variable=prefix surfquery)" = "$work/moved/lib/pkgconfig/../.." ] \
      || { echo "prefix not taken from the file's place: $(pkg-config --variable=prefix surfquery)"; exit 1; }
    mkdir "$work/b"
    # shellcheck disable=SC2046
    c++ -std=c++17 $(pkg-config --cflags surfquery) "$src/examples/consumer/main.cpp" \
      "$src/examples/consumer/legacy_include.cpp" -o "$work/b/consumer" $(pkg-config --libs --static surfquery) -lglut
    exe=$work/b/consumer ;;
  subdirectory)
    cmake -S "$src/examples/consumer" -B "$work/b" -DSURFQUERY_SOURCE_DIR="$src" >/dev/null
    cmake --build "$work/b" -j 4 >/dev/null
    exe=$work/b/consumer ;;
  *) echo "unknown mode $mode"; exit 2 ;;
esac

mkdir "$work/run"
chmod 555 "$work/run"
cd "$work/run"
"$exe"
[ -z "$(ls -A "$work/run")" ] || { echo "the consumer wrote into its folder: $(ls -A "$work/run")"; exit 1; }
echo "1 passed, 0 failed"
