#!/usr/bin/env bash
# The run command: installs the player's dependencies (scripts/packages.txt, not the tests'),
# builds the player preset (release, without tests or benchmarks) with the game's player
# data (Data beside the player, written by talvo-databuilder) and runs the player, from
# the folder run.sh was started in: in a window when there is a display (DISPLAY or
# WAYLAND_DISPLAY), headless otherwise. Extra arguments are passed to talvo-player;
# --window or --headless among them chooses the host.
set -euo pipefail
start=$(pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
echo "run.sh: building talvo-player, talvo-databuilder and the game's data (player preset, $jobs jobs)"
cmake --preset player >/dev/null
# The builder replaces Data only once every file is written, so a failed build keeps the
# previous data; the run stops on a failure all the same.
cmake --build --preset player -j "$jobs" --target talvo-player talvo-databuilder talvo-game-data

player="$root/build/player/Classes/talvo-player"
host=()
chosen=no
framed=no
for argument in "$@"; do
    if [ "$argument" = "--window" ] || [ "$argument" = "--headless" ]; then
        chosen=yes
    fi
    if [ "$argument" = "--frames" ] || [ "$argument" = "--png-frames" ]; then
        framed=yes
    fi
done
if [ "$chosen" = no ]; then
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
        host=(--window)
    else
        host=(--headless)
        if [ "$framed" = yes ]; then
            # The caller chose the frames to run or to write: the line only says where it runs.
            echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the game runs headless."
        else
            echo "run.sh: no display (DISPLAY and WAYLAND_DISPLAY are unset), so the game runs headless: nothing is" \
                 "shown and Ctrl-C stops it. To see frames add --frames 120 --png-frames 30,60 (PNG files here)," \
                 "or run it on a desktop or under Xvfb for a window (--window)."
        fi
    fi
fi
# The player runs where run.sh was started, so relative paths in its arguments (and PNG
# frames) are the caller's.
cd "$start"
command=("$player" "${host[@]}" "$@")
echo "run.sh: ${command[*]}"
exec "${command[@]}"
