#!/usr/bin/env bash
# Fuzzes one reader of outside data for a while:
#
#   bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#
# TARGET is the name of a fuzz entry (Archive, SerializedFile, ...; run without
# arguments for the list). Builds <TARGET>Fuzzer with the fuzz preset (clang, libFuzzer,
# ASan + UBSan), then fuzzes from the checked-in seed corpus, keeping what it learns in
# build/fuzz/corpus/TARGET. A crash, a sanitizer report, an input that runs over 5 s
# or one that asks for more than 512 MiB at once (the CI replay's ceiling) is a
# finding: libFuzzer stops and leaves the input in build/fuzz/findings/TARGET/. See
# docs/DEVELOPING.md for what to do with it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
cmake --preset fuzz >/dev/null

if [ $# -lt 2 ]; then
    echo "usage: bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]" >&2
    echo "targets:" >&2
    cmake --build --preset fuzz --target help | sed -n 's/^\([A-Za-z0-9]*\)Fuzzer:.*/  \1/p' | sort >&2
    exit 2
fi
target=$1
seconds=$2
shift 2

seeds=$(find Runtime Platform Classes Managed Game -type d -path "*/Tests/Fuzz/Corpus/$target" 2>/dev/null | head -n 1)
if [ -z "$seeds" ]; then
    echo "fuzz: no seed corpus */Tests/Fuzz/Corpus/$target" >&2
    exit 2
fi
reproducers="${seeds%/Corpus/*}/Reproducers/$target"

# Two cores at most by default: the machine is shared.
cmake --build --preset fuzz -j "${TALVO_FUZZ_BUILD_JOBS:-2}" --target "${target}Fuzzer"
fuzzer=$(find build/fuzz -type f -name "${target}Fuzzer" -perm -u+x | head -n 1)

work="build/fuzz/corpus/$target"
findings="build/fuzz/findings/$target"
mkdir -p "$work" "$findings"
inputs=("$work" "$seeds")
[ -d "$reproducers" ] && inputs+=("$reproducers")

# Readers of text get inputs as long as a real text (64 KiB, from the first run on) unless told
# otherwise: a scanner that goes quadratic on a long run of one byte shows only there, and the
# fuzzers' own inputs stay near 4 KiB.
text_readers=" ShaderSource ShaderDefineBlocks GlslProgram ComputeProgramText HTTPResponseHead WebHeaderBlock "
text_readers+="BasicChallengeRealm InputScript PlayerOptions MemInfo ManagedTexts GameKitDescriptionsFile "
if [[ "$text_readers" == *" $target "* && " $* " != *" -max_len="* ]]; then
    set -- -max_len=65536 -len_control=0 "$@"
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$fuzzer" "${inputs[@]}" \
    -rss_limit_mb=2048 -malloc_limit_mb=512 -timeout=5 \
    -max_total_time="$seconds" -artifact_prefix="$findings/" -print_final_stats=1 "$@"
