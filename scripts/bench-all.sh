#!/usr/bin/env bash
# Runs every benchmark program of a release build once, each benchmark briefly and in a
# random order, to prove that every program starts, runs all its benchmarks in any order
# and exits cleanly. Not a measurement: the times are too short to read.
#
#   scripts/bench-all.sh [build folder] [extra benchmark flags...]
#
# The build folder defaults to build/release (build it first:
# `cmake --build --preset release -j4 --target Bench/all`). Every program runs even when
# one fails; the script names the programs that failed and exits non-zero if any did.
# Output of each program goes to <build folder>/bench-all/<program>.log.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
shift || true
[[ -d $build/Bench ]] || { echo "bench-all: no $build/Bench (build Bench/all in release first)" >&2; exit 1; }
build=$(cd "$build" && pwd)
logs=$build/bench-all
mkdir -p "$logs"

# Google Benchmark 1.7 takes the minimum time as a number of seconds.
flags=(--benchmark_enable_random_interleaving=true --benchmark_min_time=0.01 "$@")
failed=()
count=0
while read -r program; do
    name=$(basename "$program")
    count=$((count + 1))
    start=$(date +%s)
    # From the project root, where the documented commands run them.
    if (cd "$root" && "$program" "${flags[@]}") >"$logs/$name.log" 2>&1; then
        echo "ok      $name ($(($(date +%s) - start)) s)"
    else
        echo "FAILED  $name (exit $?; see $logs/$name.log)"
        failed+=("$name")
    fi
done < <(find "$build/Bench" -mindepth 2 -maxdepth 2 -type f -executable -name '*Bench' | sort)

if [[ $count -eq 0 ]]; then
    echo "bench-all: no benchmark programs under $build/Bench" >&2
    exit 1
fi
if [[ ${#failed[@]} -gt 0 ]]; then
    echo "bench-all: ${#failed[@]} of $count programs failed: ${failed[*]}" >&2
    exit 1
fi
echo "bench-all: all $count programs ran every benchmark in random order"
