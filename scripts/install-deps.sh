#!/usr/bin/env bash
# Installs every Debian package listed in scripts/packages.txt that dpkg does not
# already report as installed. Idempotent: does nothing when all are present.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list="$here/packages.txt"

# One query of dpkg for every installed package: asking per package took half a minute.
declare -A installed=()
while read -r name state; do
    [ "$state" = installed ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' 2>/dev/null || true)

missing=()
while IFS= read -r line; do
    pkg=${line%%#*}
    pkg=${pkg//[[:space:]]/}
    [ -z "$pkg" ] && continue
    if [ -z "${installed[$pkg]:-}" ]; then
        missing+=("$pkg")
    fi
done < "$list"

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
