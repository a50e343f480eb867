#!/usr/bin/env bash
# Long runs of the regex component's differential test against Node.js: each run is a
# fresh corpus of generated patterns and subjects (4 subjects a pattern) on both engines.
# Usage: scripts/regexp-differential.sh [BUILD_DIR] [RUNS] [PATTERNS_PER_RUN] [FIRST_SEED]
# Prints each run's agreement and the total; the cases that differ go to
# BUILD_DIR/regexp-differential.log. Exits non-zero when a run agrees in less than 99.9%.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-10}
patterns=${3:-5000}
seed=${4:-$(date +%s)}
XLT_TARGETS="test_regex" ./scripts/build.sh "$build" || exit 2
log="$build/regexp-differential.log"
: >"$log"
status=0
total=0
differ=0
for ((r = 0; r < runs; ++r)); do
    s=$((seed + r))
    out=$(cd "$build" && XLT_REGEXP_DIFF_SEED=$s XLT_REGEXP_DIFF_PATTERNS=$patterns \
        ./tests/test_regex --gtest_filter='RegExpDifferentialTest.*' 2>&1) || status=1
    printf '%s\n' "$out" >>"$log"
    line=$(printf '%s\n' "$out" | grep '^differential:')
    echo "$line"
    cases=$(sed -E 's/.*, ([0-9]+) cases.*/\1/' <<<"$line")
    bad=$(sed -E 's/.*\), ([0-9]+) differ.*/\1/' <<<"$line")
    total=$((total + cases))
    differ=$((differ + bad))
done
awk -v t="$total" -v d="$differ" \
    'BEGIN { printf "total: %d cases, %d differ, %.3f%% agree\n", t, d, 100 * (t - d) / t }'
exit $status
