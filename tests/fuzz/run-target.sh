#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# One bounded libFuzzer run of a fuzz target, as a CTest test (label fuzz):
# first the target's seeds and the inputs of past findings
# (tests/fuzz/corpus/TARGET/), then new inputs for FUZZ_SECONDS (default 60).
# What the fuzzer learns stays in WORK/corpus/TARGET/ for the next run; an
# input that crashes is left as WORK/findings/TARGET-crash-* and the test
# fails with the line that replays it.
#
#   run-target.sh FUZZER SEEDS WORK [TIMEOUT [MAX_LEN]]
#
# SEEDS: one folder, or several joined by ':' (a missing one is skipped);
# TIMEOUT: the seconds one input may take before it counts as a hang
# (default 10); MAX_LEN: the longest input in bytes (default 4096).
set -euo pipefail
fuzzer=$1 seeds=$2 work=$3 timeout=${4:-10} max_len=${5:-4096}
seed_dirs=()
IFS=: read -r -a listed <<< "$seeds"
for d in "${listed[@]}"; do [ -d "$d" ] && seed_dirs+=("$d"); done
t=$(basename "$fuzzer" _fuzz)
seconds=${FUZZ_SECONDS:-60}
mkdir -p "$work/corpus/$t" "$work/findings"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
echo "[fuzz] $t: ${seconds} s, seeds from $seeds"
log=$work/$t.log
if "$fuzzer" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 -max_len="$max_len" \
     -print_final_stats=1 -artifact_prefix="$work/findings/$t-" \
     "$work/corpus/$t" ${seed_dirs[@]+"${seed_dirs[@]}"} > "$log" 2>&1; then
  runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
  echo "[fuzz] $t: no findings in $runs runs; corpus $(ls "$work/corpus/$t" | wc -l) inputs"
else
  tail -n 40 "$log"
  finding=$(ls -t "$work/findings/$t-"* 2>/dev/null | head -n 1 || true)
  echo "[fuzz] $t: FAILED (log: $log)"
  [ -z "$finding" ] || echo "[fuzz] replay with: $fuzzer $finding"
  exit 1
fi
