#!/usr/bin/env bash
# Installs every Debian package listed in scripts/packages.txt (the player and the data
# builder) that dpkg does not already report as installed, and with --tests also those of
# scripts/packages-tests.txt (tests, benchmarks, fuzzing, the CI linker). Idempotent: does
# nothing when all are present.
#   bash scripts/install-deps.sh [--tests]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
for argument in "$@"; do
    case "$argument" in
    --tests) lists+=("$here/packages-tests.txt") ;;
    *)
        echo "usage: bash scripts/install-deps.sh [--tests]" >&2
        exit 2
        ;;
    esac
done

# One query of dpkg for every installed package: asking per package took half a minute.
declare -A installed=()
while read -r name state; do
    [ "$state" = installed ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' 2>/dev/null || true)

missing=()
declare -A listed=()
for list in "${lists[@]}"; do
    while IFS= read -r line; do
        pkg=${line%%#*}
        pkg=${pkg//[[:space:]]/}
        [ -z "$pkg" ] && continue
        [ -n "${listed[$pkg]:-}" ] && continue
        listed[$pkg]=1
        if [ -z "${installed[$pkg]:-}" ]; then
            missing+=("$pkg")
        fi
    done < "$list"
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
