#!/usr/bin/env bash
# How deep each thread's stack goes: builds the probe of Tools/ThreadStacks in the release
# preset, runs the command given under it and prints, for each thread name and entry, the
# deepest stack its threads reached, how many of them ended and the stack size asked for
# (0: the platform's default; the engine's sizes are release sizes, four times larger in the
# sanitizer builds). For example:
#   bash scripts/thread-stacks.sh ctest --preset release -L Player
# A command of the sanitizer builds needs their runtime loaded first: TALVO_PROBE_ASAN=1.
# An entry is printed as module+offset (for std::thread, the table of the callable it holds,
# 16 bytes past its symbol): `nm -C module` names it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -eq 0 ]; then
    echo "usage: bash scripts/thread-stacks.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi
(cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release --target talvo-thread-stacks >/dev/null)
preload="$root/build/release/Tools/ThreadStacks/talvo-thread-stacks.so"
if [ "${TALVO_PROBE_ASAN:-0}" = 1 ]; then
    preload="$(gcc -print-file-name=libasan.so) $preload"
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
TALVO_THREAD_STACK_LOG="$log" LD_PRELOAD="$preload" "$@" || status=$?
echo "deepest    threads  asked     name  entry"
awk -F'\t' '{ key = $2 "\t" $5; if ($3 + 0 > deepest[key] + 0) deepest[key] = $3; count[key]++; asked[key] = $4 }
    END { for (k in deepest) { split(k, part, "\t"); printf "%6d KiB %7d  %-8d  %s  %s\n", deepest[k] / 1024, count[k], asked[k], part[1], part[2] } }' \
    "$log" | sort -rn
exit $status
