#!/usr/bin/env bash
# Builds the benchmarks named (every one in bench/ without names) with the program optimised as
# a build configured by hand optimises it (-O2, without assertions), into ./build-bench, and
# runs each in turn. The build tools/build.sh makes for the tests optimises less (-O1) so that
# it compiles faster: a figure measured there is the figure of code no user runs. A configured
# build-bench is kept as it is.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build-bench/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-bench -G Ninja -DTRACELEAF_DEBUG_INFO=lines \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
fi
if [ "$#" -gt 0 ]; then
  benches=("$@")
else
  mapfile -t benches < <(sed -n 's/^add_executable(\([A-Za-z]*Bench\) .*/\1/p' bench/CMakeLists.txt)
fi
cmake --build build-bench -j 4 --target "${benches[@]}"
status=0
for bench in "${benches[@]}"; do
  echo "== $bench"
  "build-bench/bench/$bench" || status=1
done
exit "$status"
