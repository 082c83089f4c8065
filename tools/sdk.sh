#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The console's SDK: the ARM soft-float (armel) cross build of the console's
# SDL, startup-test and the examples, with the SDL add-ons and the libraries
# they need, built through the console preset (build-arm/, whose sdk/ is the
# tree) and copied to PREFIX (default: console-sdk/); the same tree packed as
# build-arm/console-sdk-VERSION-armel.tar.xz.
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
echo "[sdk] building the SDK and its archive (cmake --build --preset console --target sdk-archive)"
cmake --build --preset console --target sdk-archive
if [ "$prefix" != "$(realpath -m build-arm/sdk)" ]; then
  echo "[sdk] copying build-arm/sdk to $prefix"
  rm -rf "$prefix"
  cp -a build-arm/sdk "$prefix"
fi
archive=$(ls build-arm/console-sdk-*-armel.tar.xz 2> /dev/null | head -n 1)
echo "[sdk] done: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "[sdk] the archive: $top/$archive ($(stat -c %s "$archive") bytes; MANIFEST inside lists every file with its size and SHA-256)"
echo "[sdk] set a shell up for building games: . $prefix/environment-setup"
