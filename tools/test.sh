#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Sets the machine up for the legs asked for (only what each needs) and runs
# each leg's workflow preset (CMakePresets.json: configure, build, its CTest
# runs); each leg prints its time, and CTest's summary of every leg comes
# again at the end.
#
#   tools/test.sh [--no-setup] [LEG...]
#     pc        the PC build: the suite, then the benchmarks' figures (default)
#     sanitize  the suite on an AddressSanitizer + UBSan build
#     console   the ARM soft-float build and its SDK: the SDK's checks, the
#               add-ons and the example game, the tests under qemu-user,
#               Debian's games, the ARM instruction counts
#     system    the ARM build on Debian's ARM kernel in an emulated board
#     fuzz      a minute of each fuzz target (FUZZ_SECONDS)
#     all       every leg, in that order (what CI runs)
# By hand, a leg is: cmake --workflow --preset LEG (all: every leg, without
# the summary). CTest runs as many tests at once as the machine has cores
# (CTEST_PARALLEL_LEVEL, when not set already); each CTest run's log stays
# beside its build (ctest-PRESET.log).
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
setup=1
legs=()
for a in "$@"; do
  case "$a" in
    --no-setup) setup=0 ;;
    --sanitize) legs+=(sanitize) ;;  # the older spelling
    pc|sanitize|console|system|fuzz) legs+=("$a") ;;
    all) legs+=(pc sanitize console system fuzz) ;;
    *) echo "test.sh: unknown argument $a (known: --no-setup, pc, sanitize, console, system, fuzz, all)" >&2; exit 2 ;;
  esac
done
[ ${#legs[@]} -gt 0 ] || legs=(pc)
cd "$top"
if [ "$setup" = 1 ]; then
  tools/setup.sh "${legs[@]}" || { echo "[test] set-up failed" >&2; exit 1; }
fi
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}
summary=()
failed=0
log=$(mktemp)
trap 'rm -f "$log"' EXIT

# summarise LOG: one line per CTest run of a workflow's output, with the
# tests it skipped and those that failed.
summarise() {
  awk '
    /^Executing workflow step [0-9]+ of [0-9]+: test preset / {
      preset = $NF; gsub(/"/, "", preset); skipped[preset] = ""; order[++n] = preset; next }
    preset != "" && /tests passed|No tests were found/ { result[preset] = $0 }
    preset != "" && /\*\*\*Skipped|\*\*\*Not Run/ {
      t = $0; sub(/.*Test +#[0-9]+: /, "", t); sub(/ .*/, "", t); skipped[preset] = skipped[preset] " " t }
    preset != "" && /The following tests FAILED/ { infail = 1; next }
    infail && /^[[:space:]]+[0-9]+ - / { t = $0; sub(/^[[:space:]]+/, "", t); failures[preset] = failures[preset] t "; "; next }
    infail { infail = 0 }
    END {
      for (i = 1; i <= n; i++) {
        p = order[i]
        printf "  ctest --preset %s: %s\n", p, (p in result) ? result[p] : "did not finish"
        if (skipped[p] != "") printf "    skipped:%s\n", skipped[p]
        if (failures[p] != "") printf "    FAILED: %s\n", failures[p]
      }
    }' "$1"
}

for l in "${legs[@]}"; do
  started=$SECONDS
  echo "[test] ==== leg $l (cmake --workflow --preset $l) ===="
  if cmake --workflow --preset "$l" 2>&1 | tee "$log"; [ "${PIPESTATUS[0]}" = 0 ]; then
    result=passed
  else
    result=FAILED
    failed=1
  fi
  took=$(( SECONDS - started ))
  echo "[test] leg $l: $result in ${took} s"
  summary+=("leg $l: $result in ${took} s")
  while IFS= read -r line; do summary+=("$line"); done < <(summarise "$log")
done

echo "[test] ==== summary ===="
printf '[test] %s\n' "${summary[@]}"
exit $failed
