#!/usr/bin/env bash
# Prints what each test that failed in the last ctest run of a build folder printed,
# so that a run's failures can be read at the end of its output.
set -uo pipefail
build="${1:-build}"
failed="$build/Testing/Temporary/LastTestsFailed.log"
log="$build/Testing/Temporary/LastTest.log"
[ -f "$failed" ] && [ -f "$log" ] || exit 0
echo "==== output of the failed tests ===="
while IFS=: read -r _ name; do
    [ -n "$name" ] || continue
    echo "---- $name"
    # LastTest.log holds each test's output between its "<n>/<m> Test: <name>" line and
    # "<end of output>".
    awk -v name="$name" '
        $0 ~ /^[0-9]+\/[0-9]+ Test: / && substr($0, index($0, "Test: ") + 6) == name { on = 1; next }
        on && $0 == "<end of output>" { on = 0 }
        on { print }
    ' "$log" | tail -n 80
done < "$failed"
