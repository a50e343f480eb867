#!/usr/bin/env bash
# Builds the fuzz targets of tests/fuzz with clang's libFuzzer (in build-fuzz), replays
# every target's seed corpus, then fuzzes each target for SECONDS (default 20).
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# New inputs that widen coverage go to build-fuzz/corpus/<target> (kept between runs,
# never into the checked-in seeds); an input that breaks a target is written to
# build-fuzz/findings/ and the script fails. Add a finding to tests/fuzz/corpus/<target>
# once it is fixed, so that every later run replays it.
# $XLT_FUZZ_JOBS runs that many targets at once (default 1).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
shift || true
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(regexp direct generate ini codepage)
jobs=${XLT_FUZZ_JOBS:-1}

if ! command -v clang++ >/dev/null; then
    echo "fuzz.sh: clang++ is not installed (scripts/install-deps.sh installs it)" >&2
    exit 1
fi
dir=build-fuzz
if [[ ! -f "$dir/build.ninja" ]]; then
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DXLT_FUZZ=ON >/dev/null
fi
XLT_TARGETS=fuzz_targets ./scripts/build.sh "$dir"
mkdir -p "$dir/findings"

run_target() {
    local name=$1
    local program="$dir/tests/fuzz/fuzz_$name"
    local seeds="tests/fuzz/corpus/$name"
    local work="$dir/corpus/$name"
    local log="$dir/fuzz_$name.log"
    # Slow inputs (the engines' hostile patterns, cut short by the targets' deadline) are
    # picked for mutation less often, so that they do not eat the time.
    local options=(-dict="tests/fuzz/$name.dict" -max_len=4096 -timeout=25 -rss_limit_mb=2560
        -entropic_scale_per_exec_time=1
        -artifact_prefix="$dir/findings/$name-" -print_final_stats=1)
    mkdir -p "$work"
    # Every seed, reproducers included, must still pass.
    if ! "$program" "${options[@]}" -runs=0 "$seeds" >"$log" 2>&1; then
        echo "fuzz_$name: a seed fails (see $log)" >&2
        tail -n 30 "$log" >&2
        return 1
    fi
    if ! "$program" "${options[@]}" -max_total_time="$seconds" "$work" "$seeds" >>"$log" 2>&1; then
        echo "fuzz_$name: finding after fuzzing (see $log and $dir/findings)" >&2
        tail -n 40 "$log" >&2
        return 1
    fi
    local runs cov
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | tail -1 | grep -o '[0-9]*$')
    cov=$(grep -Eo 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -1)
    echo "fuzz_$name: ${runs:-?} runs in ${seconds} s, $cov, no finding"
}

status=0
pids=()
for name in "${targets[@]}"; do
    run_target "$name" &
    pids+=($!)
    if [[ ${#pids[@]} -ge $jobs ]]; then
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
    fi
done
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
exit $status
