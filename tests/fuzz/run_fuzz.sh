#!/bin/sh
# Runs the fuzz target of a build made with -DSBC_FUZZ=ON.
#
# Usage: tests/fuzz/run_fuzz.sh BUILD_FOLDER SECONDS [LIBFUZZER_OPTION ...]
#
# SECONDS 0 runs until stopped. New inputs are kept in BUILD_FOLDER/fuzz-corpus,
# so a later run goes on from there; the seeds from the case files are read
# as well. A failing input is written to BUILD_FOLDER/fuzz-crash-* and the
# status is not 0.
set -eu
if [ $# -lt 2 ]; then
    echo "usage: $0 BUILD_FOLDER SECONDS [LIBFUZZER_OPTION ...]" >&2
    exit 2
fi
build=$1
seconds=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$build/fuzz-corpus"
exec "$build/sbc_fuzz" -max_total_time="$seconds" -dict="$here/sbc.dict" \
    -artifact_prefix="$build/fuzz-crash-" -print_final_stats=1 "$@" \
    "$build/fuzz-corpus" "$build/fuzz-seeds"
