#!/usr/bin/env bash
# Sets the machine up, builds, and runs the whole test suite with CTest, then
# the benchmarks, which print their figures.  --sanitize runs the suite on an
# AddressSanitizer + UBSan build instead (benchmarks are left out there).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh" "$@"
sanitize=0
[[ " $* " == *" --sanitize "* ]] && sanitize=1
if [ "$sanitize" = 1 ]; then
  build=${BUILD_DIR:-$top/build-sanitize}
else
  build=${BUILD_DIR:-$top/build}
fi
if [ "$sanitize" = 0 ]; then
  echo "[test] benchmarks (figures side by side; no timing decides a test)"
  ctest --test-dir "$build" -L benchmark --verbose --timeout 600 | grep -vE '^UpdateCTest|^Parse Config|onstructing a list|^Updating test list|^Added [0-9]+ tests|dependency graph|^[0-9]+: Test timeout|^[0-9]+: Test command|^[0-9]+: Working Directory|^[0-9]+: Environment|^test [0-9]+$|^ +Start [0-9]+:'
fi
echo "[test] running the test suite"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600 -LE benchmark
