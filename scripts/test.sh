#!/usr/bin/env bash
# The whole test suite from a fresh machine: installs what is missing,
# configures, builds, starts Xvfb when there is no display, runs CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
source scripts/xvfb.sh
BUILD_DIR=${SQ_BUILD_DIR:-build}
ctest --test-dir "$BUILD_DIR" -j "$(nproc)" --output-on-failure "$@"
