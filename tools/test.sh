#!/usr/bin/env bash
# Sets the machine up, builds, and runs the whole test suite with CTest.
# --sanitize runs it on an AddressSanitizer + UBSan build instead.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/build.sh" "$@"
if [[ " $* " == *" --sanitize "* ]]; then
  build=${BUILD_DIR:-$top/build-sanitize}
else
  build=${BUILD_DIR:-$top/build}
fi
echo "[test] running the test suite"
ctest --test-dir "$build" --output-on-failure -j2 --timeout 600
