#!/usr/bin/env bash
# Installs what is needed, builds, and starts Traceleaf's main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
if [ -x build/Traceleaf.app/Contents/MacOS/Traceleaf ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Traceleaf is built (build/Traceleaf.app) but there is no display to show its windows on."
    echo "Run it from a desktop session, or under a virtual one: xvfb-run -a bash tools/run.sh"
    exit 1
  fi
  exec build/Traceleaf.app/Contents/MacOS/Traceleaf "$@"
elif [ -x build/tools/osascript-host ]; then
  exec build/tools/osascript-host "$@"
else
  echo "Built the platform layer into ./build; the script host and the program are not part of this build yet."
fi
