#!/usr/bin/env bash
# Builds every fuzz target with libFuzzer and the address and undefined-behaviour
# sanitizers (clang, in its own build folder) and runs each for RUNS inputs (default 100000)
# from its seed corpus in fuzz/corpus, printing one line per target:
#   <target>: ok, <runs> runs, cov <edges>, ft <features>, corpus <inputs>
#   <target>: CRASH, reproducer <file> (the log beside it)
# The seeds are not changed: what the runs find goes to the build folder. A target's own
# libFuzzer options (RUN_OPTIONS in fuzz/CMakeLists.txt) are passed on every run: the script
# targets take inputs long enough to nest past what the compiler and the loader accept.
#   tools/fuzz.sh [RUNS [NAME ...]]   only the named targets when names are given
#   FUZZ_BUILD=folder (default build-fuzz), JOBS=build jobs (3)
set -euo pipefail
cd "$(dirname "$0")/.."
runs="${1:-100000}"
case "$runs" in
    ''|*[!0-9]*) echo "usage: tools/fuzz.sh [RUNS [NAME ...]]" >&2; exit 2 ;;
esac
build="${FUZZ_BUILD:-build-fuzz}"

mkdir -p "$build"
CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DTRACELEAF_FUZZ=ON -DTRACELEAF_TESTS=OFF \
    -DTRACELEAF_BENCH=OFF >"$build/configure.log" 2>&1 \
    || { cat "$build/configure.log" >&2; exit 1; }

names=$(sed -n 's/^traceleaf_fuzz(\([A-Za-z0-9_]*\) .*/\1/p' fuzz/CMakeLists.txt)
if [ $# -gt 1 ]; then
    shift
    for name in "$@"; do
        grep -qx "$name" <<<"$names" || { echo "tools/fuzz.sh: no fuzz target $name" >&2; exit 2; }
    done
    names="$*"
fi
targets=()
for name in $names; do
    targets+=("fuzz_$name")
    if [ "$name" = scriptload ]; then
        targets+=(fuzz_stored_seeds)
    fi
done
cmake --build "$build" -j "${JOBS:-3}" --target "${targets[@]}"

status=0
for name in $names; do
    work="$build/fuzz-runs/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus"
    log="$work/fuzz.log"
    # The options the target asks for (its RUN_OPTIONS in fuzz/CMakeLists.txt).
    options=()
    if [ -f "$build/fuzz/fuzz_$name.options" ]; then
        read -r -a options <"$build/fuzz/fuzz_$name.options" || true
    fi
    # Stored scripts nested as deep as loading accepts are too large to keep as seeds: they
    # are stored afresh from the source target's long chains.
    seeds=("fuzz/corpus/$name")
    if [ "$name" = scriptload ]; then
        mkdir -p "$work/seeds"
        "$build/fuzz/fuzz_stored_seeds" "$work/seeds" fuzz/corpus/applescript/chain-*.applescript
        seeds+=("$work/seeds")
    fi
    # New inputs go to the first folder; the seed folders are only read.
    if "$build/fuzz/fuzz_$name" -runs="$runs" -artifact_prefix="$work/" -print_final_stats=1 \
        "${options[@]}" "$work/corpus" "${seeds[@]}" >"$log" 2>&1; then
        done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
        cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$done_line")
        ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$done_line")
        corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$done_line")
        done_runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$done_line")
        echo "$name: ok, ${done_runs:-$runs} runs, cov ${cov:-?}, ft ${ft:-?}, corpus ${corp:-?}"
    else
        status=1
        reproducer=$(ls -t "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* 2>/dev/null | head -1 || true)
        echo "$name: CRASH, reproducer ${reproducer:-none} (log $log)"
    fi
done
exit "$status"
