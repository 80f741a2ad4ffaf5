#!/usr/bin/env bash
# The run command: installs dependencies, builds the release preset and runs the
# player. Extra arguments are passed to talvo-player.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target talvo-player
exec build/release/Classes/talvo-player "$@"
