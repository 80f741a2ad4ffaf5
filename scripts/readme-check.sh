#!/usr/bin/env bash
# Fails when a README names as not built something the engine's start-up lists register.
#
# The start-up lists (Runtime/Startup/Lists/*.inc) are what a started player has: its
# modules, its engine classes and the managed classes its internal calls serve. A README
# says what is not built in a heading ("## Not built", "## Not yet") and everything under it,
# or in a sentence that says "not built" or "not yet". Every name in backticks there is
# looked up among the registered names (a dotted or "::" name also by its last part, a
# member also by its class); a registered one means the README is out of date. Other words
# of the text are not read.
#
# Usage: bash scripts/readme-check.sh [source folder]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

lists=(Runtime/Startup/Lists/*.inc)
registered=$(mktemp)
trap 'rm -f "$registered"' EXIT

# One registered name a line, with the list that registers it.
awk '
    match($0, /^TALVO_(LATE_)?ENGINE_CLASS\([A-Za-z0-9_]+/) || match($0, /^TALVO_STATIC_MODULE\([A-Za-z0-9_]+/) {
        text = substr($0, RSTART, RLENGTH)
        sub(/^[A-Z_]+\(/, "", text)
        print text "\t" FILENAME
        next
    }
    match($0, /^TALVO_INTERNAL_CALL\("[^":]+::/) {
        text = substr($0, RSTART, RLENGTH)
        sub(/^TALVO_INTERNAL_CALL\("/, "", text)
        sub(/::$/, "", text)
        print text "\t" FILENAME
        n = split(text, parts, ".")
        print parts[n] "\t" FILENAME
    }
' "${lists[@]}" | sort -u -t $'\t' -k1,1 > "$registered"

if [ ! -s "$registered" ]; then
    echo "readme-check: no registered names found in ${lists[*]}" >&2
    exit 1
fi

# Every README the repository tracks (or, outside a checkout, every one on disk).
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    readmes=$(git -C "$root" ls-files '*README.md' 'README.md')
else
    readmes=$(find . -name README.md -not -path './build/*' | sed 's|^\./||')
fi

status=0
for readme in $readmes; do
    # Backticked names of the not-built passages: "line<TAB>name" per name.
    found=$(awk '
        function names(text, line,    token) {
            while (match(text, /`[^`]+`/)) {
                token = substr(text, RSTART + 1, RLENGTH - 2)
                text = substr(text, RSTART + RLENGTH)
                print line "\t" token
            }
        }
        function sentences(paragraph, line,    rest, cut, piece) {
            rest = paragraph
            while (rest != "") {
                cut = match(rest, /[.;:] +[A-Z(]/)
                if (cut) {
                    piece = substr(rest, 1, RSTART)
                    rest = substr(rest, RSTART + 1)
                } else {
                    piece = rest
                    rest = ""
                }
                if (tolower(piece) ~ /not built|not yet/)
                    names(piece, line)
            }
        }
        function flush() {
            if (paragraph != "")
                sentences(paragraph, first)
            paragraph = ""
        }
        /^#/ {
            flush()
            section = (tolower($0) ~ /not built|not yet/)
            next
        }
        section { names($0, FNR); next }
        /^[[:space:]]*$/ { flush(); next }
        # A table row or a list item is a paragraph of its own.
        /^[[:space:]]*(\||- |\* |[0-9]+\. )/ { flush() }
        {
            if (paragraph == "")
                first = FNR
            paragraph = paragraph " " $0
        }
        END { flush() }
    ' "$readme")
    [ -n "$found" ] || continue
    while IFS=$'\t' read -r line token; do
        # The token as a name: without call parentheses, arguments or a trailing part.
        name=${token%%(*}
        name=${name%% *}
        last=${name##*::}
        last=${last##*.}
        # A member's class: "TalvoEngine.Animation::Play" is Animation's.
        owner=""
        if [ "$name" != "${name%::*}" ]; then
            owner=${name%::*}
            owner=${owner##*.}
        fi
        for candidate in "$name" "$last" "$owner"; do
            [ -n "$candidate" ] || continue
            hit=$(awk -F '\t' -v name="$candidate" '$1 == name { print $2; exit }' "$registered")
            if [ -n "$hit" ]; then
                echo "$readme:$line: says \`$token\` is not built, but $hit registers \`$candidate\`" >&2
                status=1
                break
            fi
        done
    done <<<"$found"
done

if [ "$status" -ne 0 ]; then
    echo "readme-check: a README calls something not built that the start-up lists register; say what is built" >&2
fi
exit $status
