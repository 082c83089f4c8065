#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# SDL_mixer's source for the fuzz build, as tools/addons.sh builds it for
# the SDK and the PC: Debian's source package (fetched into .deps/addons/
# with apt-get source if no build has fetched it yet) with our patches from
# tools/patches/, copied into OUT.
#   mixer-source.sh OUT
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
out=${1:?usage: mixer-source.sh OUT}
src=$top/.deps/addons/sdl-mixer1.2-1.2.12
if [ ! -f "$src/configure" ]; then
  echo "[fuzz] fetching SDL_mixer's Debian source package (apt-get source sdl-mixer1.2)"
  mkdir -p "$top/.deps/addons"
  (cd "$top/.deps/addons" && apt-get source -q sdl-mixer1.2) > "$out.log" 2>&1 \
    || { echo "[fuzz] FAILED: apt-get source sdl-mixer1.2 (see $out.log)" >&2; exit 1; }
fi
rm -rf "$out.new"
cp -a "$src" "$out.new"
for p in "$top"/tools/patches/sdl-mixer1.2-*.patch; do
  [ -e "$p" ] || continue
  patch -d "$out.new" -p1 --forward --quiet < "$p" > "$out.log" 2>&1 \
    || { echo "[fuzz] FAILED: $(basename "$p") does not apply to SDL_mixer's source (see $out.log)" >&2; exit 1; }
done
rm -rf "$out"
mv "$out.new" "$out"
