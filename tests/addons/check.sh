#!/usr/bin/env bash
# Builds tests/addons/addons_check.c against an installed SDL with its add-ons
# the way a game developer would (sdl-config and pkg-config of that tree
# alone), and runs it on the simulated console.
#   check.sh PREFIX MAKE_ASSETS OUT [CONSOLESIM_ARGS...]
# PREFIX: the tree (the SDK, or the PC build's install); MAKE_ASSETS: the
# asset generator (runs on this machine); OUT: a folder for the results.
# CC picks the compiler (the cross compiler for the SDK); CONSOLESIM the
# launcher (default: build/sim/consolesim); CONSOLESIM_ARGS go to it (qemu).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
prefix=$(realpath "$1") make_assets=$2 out=$3
shift 3
cc=${CC:-cc}
consolesim=${CONSOLESIM:-$here/../../build/sim/consolesim}
font=${ADDONS_CHECK_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
[ -f "$font" ] || { echo "check.sh: no font at $font (Debian: fonts-dejavu-core)" >&2; exit 1; }
rm -rf "$out"
mkdir -p "$out"
"$make_assets" "$out/assets"
# Only the tree's own pkg-config files: sdl.pc too comes from PREFIX.
flags=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH= \
  pkg-config --cflags --libs SDL_image SDL_mixer SDL_ttf SDL_gfx SDL_net)
# shellcheck disable=SC2086
"$cc" -O2 -Wall -Wextra -o "$out/addons-check" "$here/addons_check.c" \
  $("$prefix/bin/sdl-config" --cflags) $flags $("$prefix/bin/sdl-config" --libs) -lm
if [ -z "${CC:-}" ]; then
  # A native build: every SDL it loads is the tree's own (the ARM leg checks
  # the SDK with the ARM loader).
  foreign=$(LD_LIBRARY_PATH="$prefix/lib" ldd "$out/addons-check" \
    | awk -v lib="$(realpath "$prefix/lib")" '$1 ~ /^libSDL/ && index($3, lib "/") != 1')
  if [ -n "$foreign" ]; then
    echo "addons-check: FAILED: an SDL from outside $prefix/lib is loaded: $foreign"
    exit 1
  fi
fi
LD_LIBRARY_PATH="$prefix/lib" "$consolesim" --out "$out/sim" "$@" -- \
  "$out/addons-check" "$out/assets" "$font"
