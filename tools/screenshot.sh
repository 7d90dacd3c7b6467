#!/usr/bin/env bash
# Takes a picture of the framework demo's windows on a virtual X display:
#   tools/screenshot.sh [BUILD [PICTURE]]
# runs the demo of the build folder BUILD (build unless given) and saves the picture into
# PICTURE (BUILD/screenshots/framework.png unless given). The demo runs with a home folder of
# its own, so that the user's settings are neither read nor changed.
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
demo="$build/tools/FrameworkDemo"
if [ ! -x "$demo" ]; then
    echo "tools/screenshot.sh: no framework demo in $build (build the FrameworkDemo target)" >&2
    exit 2
fi
demo="$(cd "$(dirname "$demo")" && pwd)/$(basename "$demo")"
out="${2:-$build/screenshots/framework.png}"
mkdir -p "$(dirname "$out")"
out="$(cd "$(dirname "$out")" && pwd)/$(basename "$out")"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s "-screen 0 1280x800x24" "$demo" --screenshot "$out"
echo "$out"
