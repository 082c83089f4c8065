#!/usr/bin/env bash
# The console's SDK: the ARM soft-float (armel) cross build of the console's
# SDL, startup-test and the examples, with the SDL add-ons and the libraries
# they need, built through the console preset (build-arm/, whose sdk/ is the
# tree) and copied to PREFIX (default: console-sdk/).
#   tools/sdk.sh [PREFIX]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
prefix=$(realpath -m "${1:-$top/console-sdk}")
"$top/tools/setup.sh" console
cd "$top"
mkdir -p build-arm
echo "[sdk] configuring build-arm/ (cmake --preset console)"
cmake --preset console > build-arm/configure.log 2>&1 \
  || { cat build-arm/configure.log; echo "[sdk] configure failed (log above)" >&2; exit 1; }
echo "[sdk] building the SDK (cmake --build --preset console --target tree)"
cmake --build --preset console --target tree
if [ "$prefix" != "$(realpath -m build-arm/sdk)" ]; then
  echo "[sdk] copying build-arm/sdk to $prefix"
  rm -rf "$prefix"
  cp -a build-arm/sdk "$prefix"
fi
echo "[sdk] done: $prefix"
ls "$prefix/lib" "$prefix/bin"
