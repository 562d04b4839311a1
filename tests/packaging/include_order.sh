#!/usr/bin/env bash
# Compiles and links tests/packaging/include_order/consumer.cpp against an installed
# prefix with one OpenGL loader's header, once with every public header
# after it and once with each public header (IntManager.h, IntObj.h,
# surfquery.hpp) before it.
# Usage: include_order.sh glew|epoxy|glfw|generated <source dir> <build dir>
set -euo pipefail
loader=$1 src=$2 build=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
export PKG_CONFIG_PATH="$work/prefix/lib/pkgconfig"
case $loader in
  glew) define=SQ_LOADER_GLEW libs="" ;;
  epoxy) define=SQ_LOADER_EPOXY libs=$(pkg-config --libs epoxy) ;;
  glfw) define=SQ_LOADER_GLFW libs=$(pkg-config --libs glfw3) ;;
  generated) define=SQ_LOADER_GENERATED libs="" ;;
  *) echo "unknown loader $loader"; exit 2 ;;
esac

failed=0
for first in 0 1 2 3; do
  # shellcheck disable=SC2046,SC2086
  if ! c++ -std=c++17 -Wall -Wextra -Werror -D$define -DSQ_FIRST=$first -I"$src/tests/packaging/include_order" \
       $(pkg-config --cflags surfquery) "$src/tests/packaging/include_order/consumer.cpp" -o "$work/consumer$first" \
       $(pkg-config --libs --static surfquery) $libs; then
    echo "FAILED: $loader with SQ_FIRST=$first"
    failed=$((failed + 1))
  fi
done
echo "$((4 - failed)) passed, $failed failed"
[ "$failed" -eq 0 ]
