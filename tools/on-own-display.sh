#!/usr/bin/env bash
# Runs a command on an X server of its own: on-own-display.sh WxHxD command [arguments...]
# The server picks a free display number itself (-displayfd), so any number of these can start
# at once, as tests that draw on a real screen do when ctest runs them side by side.
set -euo pipefail
screen="$1"
shift
exec {numbers}< <(exec Xvfb -displayfd 1 -screen 0 "$screen" -nolisten tcp -noreset -r 2>/dev/null)
server=$!
trap 'kill "$server" 2>/dev/null || true' EXIT
if ! read -r -t 30 -u "$numbers" number || [ -z "$number" ]; then
    echo "on-own-display.sh: Xvfb named no display within 30 s" >&2
    exit 1
fi
status=0
DISPLAY=":$number" "$@" || status=$?
exit "$status"
