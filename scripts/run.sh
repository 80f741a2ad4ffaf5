#!/usr/bin/env bash
# The run command: installs dependencies, builds the release preset, writes the game's
# player data (Data beside the player, through talvo-databuilder) and runs the player.
# Extra arguments are passed to talvo-player.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target talvo-player talvo-databuilder
# The builder replaces Data only once every file is written, so a failed build keeps the
# previous data; the run stops on a failure all the same.
build/release/Tools/DataBuilder/talvo-databuilder build/release/Classes/Data
exec build/release/Classes/talvo-player "$@"
