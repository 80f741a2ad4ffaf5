#!/usr/bin/env bash
# The test command: installs dependencies, configures with the CI preset
# (AddressSanitizer + UndefinedBehaviorSanitizer, -Werror), builds everything and
# runs every test through CTest. Exits non-zero on any failure.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
start=$(date +%s)
cmake --preset ci >/dev/null
# The build's CPU time (user + system of the compilers and linkers) beside its wall
# time: the figure that decides how long a 2-core machine takes.
TIMEFORMAT='build CPU: %U s user + %S s system, %R s wall'
time cmake --build --preset ci -j "$jobs"
built=$(date +%s)

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
status=0
ctest --preset ci -j "$jobs" || status=$?
done_at=$(date +%s)

echo "build: $((built - start)) s, tests: $((done_at - built)) s"
exit $status
