#!/usr/bin/env bash
# Configures (once) and builds Traceleaf into ./build. Extra arguments go to cmake.
# This build uses clang (tools/install-deps.sh installs it), which compiles this code in about
# half the time GCC takes and lets the test programs share precompiled headers; it keeps line
# tables only as debug information and optimises less (-O1; the script interpreter keeps its
# own level). A build configured by hand uses the default compiler, full debug information and
# the usual optimisation.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build -G Ninja -DTRACELEAF_DEBUG_INFO=lines \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" "$@"
fi
cmake --build build
