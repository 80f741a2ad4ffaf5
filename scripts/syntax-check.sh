#!/usr/bin/env bash
# The syntax pass of CI: every source of the tree compiled on its own with -fsyntax-only,
# with the flags of its compile command in a build folder configured without jumbo
# batches. A jumbo batch lets a source use what a batch neighbour included; this pass
# finds such a source before a developer's one-file-per-compile build does.
#
#   scripts/syntax-check.sh <build folder> [all | recent]
#
# all:    every source of the folder's compile_commands.json;
# recent: the sources touched since the commit named in .ci/syntax-since (the last one CI
#         landed), or by the last 50 commits when that file is missing or names no
#         ancestor of HEAD, and every source that includes a header they touched (what
#         one submission can break; see docs/DEVELOPING.md).
# Runs TALVO_SYNTAX_JOBS compilers at once (default: the processor count) and stops at
# the first source that does not compile, naming it; with TALVO_SYNTAX_KEEP_GOING=1 it
# checks every source and names all that do not compile.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: syntax-check.sh <build folder> [all|recent]}
scope=${2:-all}
build=$(cd "$build" && pwd)
commands="$build/compile_commands.json"
[[ -f $commands ]] || { echo "syntax check: no $commands" >&2; exit 1; }
jobs=${TALVO_SYNTAX_JOBS:-$(nproc 2>/dev/null || echo 2)}

# Sources include what the build generates (the shader grammar's header): run those
# commands first, each alone (ninja would build the libraries their targets link first).
for output in $(ninja -C "$build" -t targets rule CUSTOM_COMMAND | grep -E '\.(h|hpp|inc|cpp)$' || true); do
    ninja -C "$build" -t commands -s "$output"
done | awk '!seen[$0]++' | while read -r command; do
    sh -c "$command" >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line per compile command: folder, source, command (JSON strings unescaped). CMake
# writes one key per line, which is all this reader relies on.
awk -v root="$root/" -v build="$build/" '
    function unjson(text) { gsub(/\\"/, "\"", text); gsub(/\\\\/, "\\", text); return text }
    function value(line) { sub(/^[^:]*: "/, "", line); sub(/",?$/, "", line); return unjson(line) }
    /^  "directory": / { directory = value($0) }
    /^  "command": /   { command = value($0) }
    /^  "file": / {
        file = value($0)
        if (index(file, root) == 1 && index(file, build) != 1)
            printf "%s\t%s\t%s\n", directory, substr(file, length(root) + 1), command
    }' "$commands" | sort -t$'\t' -k2,2 -u >"$work/all"

if [[ $scope == recent ]]; then
    # Paths touched since the last landed commit (or by the last 50 commits) that still
    # exist; then the sources among them and the sources that include a touched header.
    range=(-50)
    since=
    [[ -f $root/.ci/syntax-since ]] && since=$(tr -d '[:space:]' <"$root/.ci/syntax-since")
    if [[ $since =~ ^[0-9a-f]{7,40}$ ]] && git -C "$root" merge-base --is-ancestor "$since" HEAD 2>/dev/null; then
        range=("$since..HEAD")
    fi
    echo "syntax check: sources touched by git log ${range[*]}"
    git -C "$root" log "${range[@]}" --name-only --format= | sort -u | while read -r path; do
        [[ -f $root/$path ]] && echo "$path"
    done >"$work/touched" || true
    grep -E '\.(cpp|cc|cxx)$' "$work/touched" >"$work/wanted" || true
    grep -E '\.(h|hpp|inc)$' "$work/touched" | sed 's/.*/#include "&"/' >"$work/includes" || true
    if [[ -s $work/includes ]]; then
        cut -f2 "$work/all" | (cd "$root" && xargs grep -lF -f "$work/includes" --) >>"$work/wanted" || true
    fi
    sort -u "$work/wanted" -o "$work/wanted"
    awk -F'\t' 'NR == FNR { wanted[$0] = 1; next } ($2 in wanted)' "$work/wanted" "$work/all" >"$work/checked"
else
    cp "$work/all" "$work/checked"
fi
echo "syntax check: $(wc -l <"$work/checked") of $(wc -l <"$work/all") sources ($scope), $jobs at once"

# Compiles one line's source with -fsyntax-only; exit 255 makes xargs stop starting others.
check_one() {
    local directory=${1%%$'\t'*}
    local rest=${1#*$'\t'}
    local source=${rest%%$'\t'*}
    local command=${rest#*$'\t'}
    command=$(sed -E 's/ -o [^ ]+ / /' <<<"$command")
    local log="$SYNTAX_WORK/$BASHPID.log"
    if ! (cd "$directory" && eval "$command -fsyntax-only") >"$log" 2>&1; then
        {
            echo "syntax check failed: $source"
            cat "$log"
        } >&2
        [[ ${TALVO_SYNTAX_KEEP_GOING:-0} == 1 ]] && exit 1
        exit 255
    fi
    rm -f "$log"
}
export -f check_one
export SYNTAX_WORK=$work

status=0
tr '\n' '\0' <"$work/checked" | xargs -0 -r -n1 -P "$jobs" bash -c 'check_one "$1"' _ || status=$?
if [[ $status -ne 0 ]]; then
    echo "syntax check: FAILED" >&2
    exit 1
fi
echo "syntax check: every source compiles on its own"
