#!/usr/bin/env bash
# Configures (once) and builds Traceleaf into ./build. Extra arguments go to cmake.
# This build keeps line tables only as debug information, which compiles and links far
# quicker; a build configured by hand has full debug information.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DTRACELEAF_DEBUG_INFO=lines "$@"
fi
cmake --build build
