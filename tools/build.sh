#!/usr/bin/env bash
# Configures (once) and builds Traceleaf into ./build. Extra arguments go to cmake.
# This build keeps line tables only as debug information and optimises less (-O1; the script
# interpreter keeps its own level), which compiles and links far quicker; a build configured by
# hand has full debug information and the usual optimisation.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DTRACELEAF_DEBUG_INFO=lines \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" "$@"
fi
cmake --build build
