#!/usr/bin/env bash
# Sets the machine up, builds and runs the checks, leg by leg, through the
# CMake presets (CMakePresets.json); each leg prints its time, and CTest's
# summary of every leg comes again at the end.
#
#   tools/test.sh [--no-setup] [LEG...]
#     pc        the PC build: the benchmarks' figures, then the suite (default)
#     sanitize  the suite on an AddressSanitizer + UBSan build
#     console   the ARM soft-float build and its SDK: the SDK's checks, the
#               add-ons and the example game, the tests under qemu-user,
#               Debian's games, the ARM instruction counts
#     system    the ARM build on Debian's ARM kernel in an emulated board
#     fuzz      a minute of each fuzz target (FUZZ_SECONDS)
#     all       every leg, in that order (what CI runs)
# By hand, a leg is: cmake --preset X && cmake --build --preset X && ctest --preset X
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
  tools/setup.sh test || { echo "[test] set-up failed" >&2; exit 1; }
fi
summary=()
leg_lines=()
failed=0

ctest_run() { # ctest_run PRESET: runs CTest, keeps its summary lines
  local dir log status
  case "$1" in
    pc|benchmarks) dir=build ;; sanitize) dir=build-sanitize ;; fuzz) dir=build-fuzz ;; *) dir=build-arm ;;
  esac
  log=$dir/ctest-$1.log
  ctest --preset "$1" 2>&1 | tee "$log"
  status=${PIPESTATUS[0]}
  leg_lines+=("  ctest --preset $1: $(grep -E 'tests passed|No tests were found' "$log" | tail -n 1)")
  local skipped
  skipped=$(grep -E '\*\*\*Skipped|\*\*\*Not Run' "$log" | sed -E 's/.*Test +#[0-9]+: ([^ ]+).*/\1/' | tr '\n' ' ')
  [ -z "$skipped" ] || leg_lines+=("    skipped: $skipped")
  local failures
  failures=$(sed -n '/The following tests FAILED/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*//' | tr '\n' ';')
  [ -z "$failures" ] || leg_lines+=("    FAILED: $failures")
  return "$status"
}

leg() { # leg NAME: build and check one leg
  local name=$1 status=0
  echo "[test] ==== leg $name ===="
  case "$name" in
    pc)
      tools/build.sh --no-setup pc || return 1
      ctest_run benchmarks || status=1
      ctest_run pc || status=1 ;;
    sanitize)
      tools/build.sh --no-setup sanitize || return 1
      ctest_run sanitize || status=1 ;;
    console)
      [ -f build/build.ninja ] || tools/build.sh --no-setup pc || return 1
      cmake --build --preset pc || return 1
      tools/build.sh --no-setup console || return 1
      ctest_run console || status=1
      ctest_run console-benchmarks || status=1 ;;
    system)
      [ -f build-arm/build.ninja ] || tools/build.sh --no-setup console || return 1
      ctest_run system || status=1 ;;
    fuzz)
      tools/build.sh --no-setup fuzz || return 1
      ctest_run fuzz || status=1 ;;
  esac
  return $status
}

for l in "${legs[@]}"; do
  started=$SECONDS
  leg_lines=()
  if leg "$l"; then result=passed; else result=FAILED; failed=1; fi
  took=$(( SECONDS - started ))
  echo "[test] leg $l: $result in ${took} s"
  summary+=("leg $l: $result in ${took} s" ${leg_lines[@]+"${leg_lines[@]}"})
done

echo "[test] ==== summary ===="
printf '[test] %s\n' "${summary[@]}"
exit $failed
