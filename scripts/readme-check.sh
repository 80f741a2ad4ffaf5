#!/usr/bin/env bash
# Fails when a README names as not built something the engine's start-up lists register,
# names a player option the player does not have, or names an environment variable of ours
# that nothing reads.
#
# The start-up lists (Runtime/Startup/Lists/*.inc) are what a started player has: its
# modules, its engine classes and the managed classes its internal calls serve. A README
# says what is not built in a heading ("## Not built", "## Not yet") and everything under it,
# or in a sentence that says "not built" or "not yet". Every name in backticks there is
# looked up among the registered names (a dotted or "::" name also by its last part, a
# member also by its class); a registered one means the README is out of date. Other words
# of the text are not read.
#
# Options: every "--name" in backticks whose backticks name no other program (a span that
# starts with another command, such as `cmake --build` or `talvo-databuilder --font`, is
# that program's; GoogleTest's own options are "--gtest_...") is the player's: it must be in
# the player's usage text (kPlayerOptionsUsage, Classes/PlayerOptions.cpp) and be parsed
# there (arg == "--name"). Environment variables: every "$TALVO_NAME" and "TALVO_NAME=" of a
# README must be read somewhere in the sources or scripts ("TALVO_NAME" quoted, or
# $TALVO_NAME / ${TALVO_NAME in a script).
#
# Usage: bash scripts/readme-check.sh [source folder]
#        bash scripts/readme-check.sh --self-test (the check on a small tree of its own: a
#        README naming a real and a made-up option and variable, and one naming a registered
#        class as not built; each made-up or stale name must be reported, and nothing else)
set -euo pipefail
if [ "${1:-}" = "--self-test" ]; then
    tree=$(mktemp -d)
    trap 'rm -rf "$tree"' EXIT
    mkdir -p "$tree/Runtime/Startup/Lists" "$tree/Classes" "$tree/Area"
    echo 'TALVO_ENGINE_CLASS(Rigidbody)' >"$tree/Runtime/Startup/Lists/Physics.inc"
    cat >"$tree/Classes/PlayerOptions.cpp" <<'SOURCE'
const char* const kPlayerOptionsUsage = "options: --frames N, --seed N\n";
bool Real(const std::string& arg) { return arg == "--frames" || arg == "--seed"; }
const char* output = getenv("TALVO_REAL_OUTPUT");
SOURCE
    cat >"$tree/Area/README.md" <<'TEXT'
Run `talvo-player --frames 30 --seed 1` with `TALVO_REAL_OUTPUT=x`; `cmake --build --preset ci`
and `build/ci/Tests --gtest_filter=A` name other programs' options.

Made up: `--frames 3 --fly`, `talvo-player --swim`, `$TALVO_MADE_UP`.

## Not built

`Rigidbody`
TEXT
    expected=$(printf '%s\n' \
        "Area/README.md:8: says \`Rigidbody\`" \
        "Area/README.md:4: names the player option \`--fly\`" \
        "Area/README.md:4: names the player option \`--swim\`" \
        "Area/README.md:4: names the environment variable \`TALVO_MADE_UP\`")
    got=$(bash "$0" "$tree" 2>&1 | grep -E '^Area/README.md:' | sed -E 's/(`[^`]+`).*/\1/' || true)
    if [ "$got" != "$expected" ]; then
        echo "readme-check self-test: expected" >&2
        echo "$expected" >&2
        echo "but got" >&2
        echo "$got" >&2
        exit 1
    fi
    if bash "$0" "$tree" >/dev/null 2>&1; then
        echo "readme-check self-test: the check passed a tree with made-up names" >&2
        exit 1
    fi
    echo "readme-check self-test: passed"
    exit 0
fi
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

# The player's options: its usage text, and the options its parser compares with.
options_file=Classes/PlayerOptions.cpp
usage=$(awk '/kPlayerOptionsUsage =/ { on = 1 } on { print } on && /;[[:space:]]*$/ { exit }' "$options_file")
if [ -z "$usage" ]; then
    echo "readme-check: no usage text (kPlayerOptionsUsage) in $options_file" >&2
    exit 1
fi
parsed=$(grep -oE 'arg == "--[a-z0-9-]+"' "$options_file" | sed -E 's/.*"(--[a-z0-9-]+)"/\1/' | sort -u)
# The sources and scripts that may read an environment variable (READMEs and docs do not).
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    sources=$(git -C "$root" ls-files '*.cpp' '*.h' '*.inc' '*.sh' '*.py' '*.cmake' 'CMakeLists.txt' '*/CMakeLists.txt' \
        'CMakePresets.json' '.ci/*')
else
    sources=$(find . \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' -o -name '*.sh' -o -name '*.py' -o -name '*.cmake' \
        -o -name CMakeLists.txt -o -name CMakePresets.json \) -not -path './build/*' | sed 's|^\./||')
fi
named_status=0
for readme in $readmes; do
    # "line<TAB>kind<TAB>name": the player's options of every backticked span, and the
    # environment variables of ours the text names.
    named=$(awk '
        {
            text = $0
            while (match(text, /`[^`]+`/)) {
                span = substr(text, RSTART + 1, RLENGTH - 2)
                text = substr(text, RSTART + RLENGTH)
                split(span, words, " ")
                if (words[1] !~ /^-/ && words[1] != "talvo-player" && words[1] !~ /(^|\/)talvo-player$/)
                    continue
                rest = span
                while (match(rest, /(^|[ [|(])--[a-z][a-z0-9_-]*/)) {
                    option = substr(rest, RSTART, RLENGTH)
                    rest = substr(rest, RSTART + RLENGTH)
                    sub(/^[ [|(]/, "", option)
                    if (option !~ /^--gtest_/)
                        print FNR "\toption\t" option
                }
            }
            line = $0
            while (match(line, /\$TALVO_[A-Z0-9_]+|TALVO_[A-Z0-9_]+=/)) {
                name = substr(line, RSTART, RLENGTH)
                line = substr(line, RSTART + RLENGTH)
                gsub(/[$=]/, "", name)
                print FNR "\tvariable\t" name
            }
        }
    ' "$readme")
    [ -n "$named" ] || continue
    while IFS=$'\t' read -r line kind name; do
        if [ "$kind" = option ]; then
            if ! grep -qF -- "$name" <<<"$usage" || ! grep -qxF -- "$name" <<<"$parsed"; then
                echo "$readme:$line: names the player option \`$name\`, which the player's usage text and options ($options_file) do not have" >&2
                named_status=1
            fi
            continue
        fi
        # shellcheck disable=SC2086
        if ! grep -qE -e "\"$name\"" -e "\\\$\\{?$name\b" -- $sources; then
            echo "$readme:$line: names the environment variable \`$name\`, which nothing in the sources or scripts reads" >&2
            named_status=1
        fi
    done <<<"$named"
done
if [ "$named_status" -ne 0 ]; then
    echo "readme-check: a README names an option or an environment variable that does not exist; name what runs" >&2
    status=1
fi
exit $status
