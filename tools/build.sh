#!/usr/bin/env bash
# Configures and builds the project in BUILD_DIR (default: build/), after the
# machine set-up.  Options: --sanitize (AddressSanitizer + UBSan build in
# build-sanitize/), --no-setup (skip tools/setup.sh).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sanitize=OFF
setup=1
for a in "$@"; do
  case "$a" in
    --sanitize) sanitize=ON ;;
    --no-setup) setup=0 ;;
    *) echo "build.sh: unknown option $a (known: --sanitize, --no-setup)" >&2; exit 2 ;;
  esac
done
if [ "$sanitize" = ON ]; then
  build=${BUILD_DIR:-$top/build-sanitize}
else
  build=${BUILD_DIR:-$top/build}
fi
[ "$setup" = 1 ] && "$top/tools/setup.sh"
mkdir -p "$build"
echo "[build] configuring in $build"
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCONSOLESDL_SANITIZE=$sanitize > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; echo "[build] configure failed (log above)" >&2; exit 1; }
echo "[build] building (ninja shows progress)"
cmake --build "$build" -j"$(nproc)"
echo "[build] done: $build"
