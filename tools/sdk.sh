#!/usr/bin/env bash
# Builds the console's SDK: the ARM soft-float (armel) cross build of the
# console's SDL, startup-test and the examples, installed as a sysroot-style
# tree (default: console-sdk/), with the SDL add-ons (tools/addons.sh) and the
# libraries they need.  Usage: tools/sdk.sh [PREFIX]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath -m "${1:-$top/console-sdk}")
build=${ARM_BUILD_DIR:-$top/build-arm}
"$top/tools/setup.sh"
mkdir -p "$build"
echo "[sdk] configuring the ARM soft-float cross build in $build"
cmake -S "$top" -B "$build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-armel.cmake" \
  -DCMAKE_BUILD_TYPE=MinSizeRel > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; echo "[sdk] configure failed (log above)" >&2; exit 1; }
echo "[sdk] building"
cmake --build "$build" -j"$(nproc)"
echo "[sdk] installing into $prefix"
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" --strip > "$build/install.log"
"$top/tools/addons.sh" --arm "$prefix"
echo "[sdk] done: $prefix"
ls "$prefix/lib" "$prefix/bin"
