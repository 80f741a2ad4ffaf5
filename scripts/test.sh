#!/usr/bin/env bash
# The test command: installs dependencies, checks the includes against the layer rules
# (scripts/check-layers.py), checks that a build without tests configures
# and that every source compiles on its own (scripts/syntax-check.sh), configures with the
# CI preset (AddressSanitizer + UndefinedBehaviorSanitizer, -Werror), builds everything
# and runs every test through CTest; then builds the release player with its player-level
# tests and runs those against it, and builds the test programs with ThreadSanitizer (all
# but those scripts/tsan-left-out.txt names) and runs them. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh --tests

# A cold ci build fills about 18 GB (docs/PERFORMANCE.md, "Build cost"): say so now rather
# than through a linker's "No space left on device" half an hour in. A warm folder needs
# far less, so this only warns.
free_kb=$(df -Pk "$root" | awk 'NR == 2 {print $4}')
if [ -n "$free_kb" ] && [ "$free_kb" -lt $((20 * 1024 * 1024)) ]; then
    echo "test.sh: warning: $((free_kb / 1024 / 1024)) GB free under $root; a cold ci build needs about 18 GB" >&2
fi

jobs=$(nproc 2>/dev/null || echo 2)
start=$(date +%s)

# Every include of the engine's sources against the layer rules, and the hook tables under
# Runtime/ against the guide's list of them (docs/DEVELOPING.md, "Layers"): a second or two,
# so a broken rule stops the run before the build.
python3 scripts/check-layers.py

# A build without the tests must configure: CMake files name test targets only when
# they exist.
TIMEFORMAT='configure without tests CPU: %U s user + %S s system, %R s wall'
time cmake --preset ci -B build/ci-notests -DTALVO_BUILD_TESTS=OFF >/dev/null
configured=$(date +%s)

# Every source compiles on its own, with the CI flags, in a configuration without jumbo
# batches: a batch neighbour's include must not hide a missing one. The benchmark programs
# are configured too, so their sources are checked by the same rule: CI builds no release,
# and this is what keeps them compiling. Which sources, and why, is in docs/DEVELOPING.md
# ("Build cost"); TALVO_SYNTAX_SCOPE=all checks them all.
TIMEFORMAT='syntax check CPU: %U s user + %S s system, %R s wall'
time {
    cmake --preset ci -B build/ci-syntax -DTALVO_UNITY=OFF -DTALVO_BUILD_BENCH=ON >/dev/null
    TALVO_SYNTAX_JOBS=$jobs bash scripts/syntax-check.sh build/ci-syntax "${TALVO_SYNTAX_SCOPE:-recent}"
}
checked=$(date +%s)

# No README calls something not built that the start-up lists register (a second or two).
# The build and the tests still run when it fails, and the run fails at the end.
readme_status=0
bash scripts/readme-check.sh --self-test || readme_status=$?
bash scripts/readme-check.sh || readme_status=$?

cmake --preset ci >/dev/null
# The build's CPU time (user + system of the compilers and linkers) beside its wall
# time: the figure that decides how long a 2-core machine takes.
# One job more than there are processors: a link spends part of its time waiting on the
# disk, and with only as many jobs as processors a 2-core machine stood about a sixth idle.
TIMEFORMAT='build CPU: %U s user + %S s system, %R s wall'
time cmake --build --preset ci -j "$((jobs + 1))"
built=$(date +%s)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
TIMEFORMAT='tests CPU: %U s user + %S s system, %R s wall'
# One test program more than there are processors: about a third of the tests' wall time on
# two cores was spent waiting (sockets, child players, timers), not computing.
time ctest --preset ci -j "$((jobs + 1))" || status=$?
done_at=$(date +%s)

# The release player under test: what ships is what is tested. The release preset (optimised,
# -Werror and the stack frames of our code checked, the memory manager's per-thread caches
# on) builds the player, the data builder and the player-level and memory manager's test
# programs (target talvo-release-step), and runs those tests (labels Player and Core; fuzz
# replays carry their area's label but run in the ci step, their program is not built here). Which
# ones: docs/DEVELOPING.md, "Build cost"; what it costs: docs/PERFORMANCE.md.
release_start=$(date +%s)
cmake --preset release >/dev/null
TIMEFORMAT='release build CPU: %U s user + %S s system, %R s wall'
time cmake --build --preset release -j "$((jobs + 1))" --target talvo-release-step
release_built=$(date +%s)
TIMEFORMAT='release tests CPU: %U s user + %S s system, %R s wall'
time ctest --preset release -j "$((jobs + 1))" -L '^(Player|Core)$' -LE '^FuzzReplay$' || status=$?
release_done=$(date +%s)
echo "release step: build $((release_built - release_start)) s, tests $((release_done - release_built)) s"

# ThreadSanitizer (docs/DEVELOPING.md, "Sanitizers"): every test program and fuzz replay
# entry but those scripts/tsan-left-out.txt names with their reason, so a new program is
# checked without being listed, and the player and data builder the player-level tests
# start. The tsan preset builds them (target talvo-tsan-step: jumbo batches, no benchmarks);
# its test preset runs their entries (label ThreadSanitizer) with halt_on_error=1, no
# suppression, and llvmpipe rasterising on the calling thread (LP_NUM_THREADS=0) with no
# shader cache, so the driver starts no thread of its own, whose locks the sanitizer could
# not see.
tsan_status=0
tsan_start=$(date +%s)
TIMEFORMAT='tsan build CPU: %U s user + %S s system, %R s wall'
time {
    cmake --preset tsan >/dev/null &&
        cmake --build --preset tsan -j "$((jobs + 1))" --target talvo-tsan-step
} || tsan_status=$?
tsan_built=$(date +%s)
if [ "$tsan_status" -eq 0 ]; then
    TIMEFORMAT='tsan tests CPU: %U s user + %S s system, %R s wall'
    time ctest --preset tsan -j "$((jobs + 1))" -L '^ThreadSanitizer$' || tsan_status=$?
fi
tsan_done=$(date +%s)
if [ "$tsan_status" -ne 0 ]; then
    status=$tsan_status
fi

echo "configure without tests: $((configured - start)) s, syntax check: $((checked - configured)) s," \
     "build: $((built - checked)) s, tests: $((done_at - built)) s," \
     "release build: $((release_built - release_start)) s, release tests: $((release_done - release_built)) s," \
     "tsan build: $((tsan_built - tsan_start)) s, tsan tests: $((tsan_done - tsan_built)) s"
if [ "$status" -eq 0 ] && [ "$readme_status" -ne 0 ]; then
    status=$readme_status
fi
exit $status
