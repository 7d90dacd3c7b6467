#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
status=0
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 600 || status=$?
if [ "$status" -ne 0 ]; then
    # The output of a failed test scrolls far up among the passing ones: repeat it last.
    bash tools/failed-output.sh build
fi
exit "$status"
