#!/usr/bin/env bash
# The frame and player-level tests, run again and again under a load: the check that
# their results depend on nothing but the code (the stepped clock, the seed, a home of
# each run's own), whatever the machine is doing.
#
#   scripts/loaded-tests.sh MODE [RUNS] [BUILD]
#
# MODE idle:   as they are, RUNS times;
#      stress: with every core busy (stress-ng --cpu <processors>, started and stopped here);
#      pinned: the whole run pinned to two processors (taskset -c 0,1).
# RUNS defaults to 5, BUILD to build/ci. Prints one line a run and the failed tests; exits
# non-zero when any run failed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:?usage: loaded-tests.sh idle|stress|pinned [RUNS] [BUILD]}
runs=${2:-5}
build=$(cd "${3:-$root/build/ci}" && pwd)
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# Every test program that starts the player, or the engine's whole life in process, and
# compares frames, counts, positions or saved work after some frames.
tests='GIPlayer|AnimatorPlayer|ShadowFrames|RenderPathFrames|GUIFrames|CanvasFrames|UiFrames|Physics2DPlayer'
tests+='|IMGUIFrames|ParticleFrames|ParticleWorldPlayer|LightingFrames|PhysicsCollisionsPlayer'
tests+='|PhysicsPeripheryPlayer|MeshFrames|ProceduralFrames|GameRun|DeterministicFrames|SavedWorkPlayer'
tests+='|PickedPictures|ClientPlayerFrames|ThreadedPlayerFrames|PlayerRun|DamagedData|MousePath'
tests+='|RenderSizes|DesktopWindow|HostMessages'
processors=$(nproc 2>/dev/null || echo 2)
failed=0
logs=$(mktemp -d)
load=
trap '[ -n "$load" ] && kill "$load" 2>/dev/null; rm -rf "$logs"' EXIT
for run in $(seq 1 "$runs"); do
    log="$logs/run-$run.log"
    status=0
    case $mode in
    idle) (cd "$build" && ctest -R "$tests" -j "$processors" --timeout 900) >"$log" 2>&1 || status=$? ;;
    stress)
        stress-ng --cpu "$processors" --timeout 3600 >/dev/null 2>&1 &
        load=$!
        (cd "$build" && ctest -R "$tests" -j "$processors" --timeout 1800) >"$log" 2>&1 || status=$?
        kill "$load" 2>/dev/null || true
        wait "$load" 2>/dev/null || true
        load=
        ;;
    pinned) (cd "$build" && taskset -c 0,1 ctest -R "$tests" -j 2 --timeout 1800) >"$log" 2>&1 || status=$? ;;
    *) echo "loaded-tests: no mode $mode (idle, stress or pinned)" >&2; exit 2 ;;
    esac
    echo "loaded-tests: $mode run $run: $(grep -E 'tests passed|tests failed' "$log" || echo 'no summary')"
    if [ "$status" -ne 0 ]; then
        failed=1
        grep -E '\*\*\*Failed|Timeout|Exception' "$log" || true
        cp "$log" "$build/loaded-tests-$mode-$run.log"
        echo "loaded-tests: the whole log is in $build/loaded-tests-$mode-$run.log"
    fi
done
exit "$failed"
