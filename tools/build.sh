#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Sets the machine up for a leg and builds it through its CMake preset
# (CMakePresets.json, which names each build folder): pc (default), sanitize,
# console (the ARM soft-float cross build and the SDK; the PC parts its checks
# use are built by its first check, pc.tools), system (the console build's
# programs for the emulated board), fuzz. The same by hand:
#   cmake --preset X && cmake --build --preset X
#
#   tools/build.sh [--no-setup] [--sanitize] [PRESET]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
preset=pc
setup=1
for a in "$@"; do
  case "$a" in
    --sanitize) preset=sanitize ;;
    --no-setup) setup=0 ;;
    pc|sanitize|console|system|fuzz) preset=$a ;;
    *) echo "build.sh: unknown argument $a (known: --no-setup, --sanitize, pc, sanitize, console, system, fuzz)" >&2; exit 2 ;;
  esac
done
[ "$setup" = 1 ] && "$top/tools/setup.sh" "$preset"
cd "$top"
# The system build is the console build's, with the board's programs alone.
configure=$preset
[ "$preset" = system ] && configure=console
log=$(mktemp)
trap 'rm -f "$log"' EXIT
echo "[build] configuring (cmake --preset $configure)"
cmake --preset "$configure" > "$log" 2>&1 \
  || { cat "$log"; echo "[build] configuring $configure failed (log above)" >&2; exit 1; }
echo "[build] $(grep -E '^-- Build files have been written to' "$log" | sed 's/^-- //')"
echo "[build] building (cmake --build --preset $preset; ninja shows progress)"
cmake --build --preset "$preset"
echo "[build] done: $preset"
