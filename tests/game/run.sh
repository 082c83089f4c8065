#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Builds the example game (examples/game/game.c) against an installed SDL
# with its add-ons, with that tree's sdl-config alone, plays it on the
# simulated console with the scripted buttons (buttons.txt) and judges the
# run (game-check): two steps, each a CTest test (the build is the fixture
# the play needs).
#   run.sh build PREFIX OUT
#   run.sh play PREFIX MAKE_ASSETS GAME_CHECK OUT [CONSOLESIM_ARGS...]
# PREFIX: the tree (the SDK, or the PC build's install); MAKE_ASSETS, GAME_CHECK:
# the asset generator and the judge (both run on this machine); OUT: a folder
# for the game and the results.  CC picks the compiler (the cross compiler for
# the SDK); CONSOLESIM the launcher (CTest sets it); CONSOLESIM_ARGS go to it
# (qemu); GAME_FONT the TrueType font (default DejaVu Sans).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run.sh build PREFIX OUT | run.sh play PREFIX MAKE_ASSETS GAME_CHECK OUT [CONSOLESIM_ARGS...]"
step=${1:-}
case "$step" in
  build) [ $# -eq 3 ] || { echo "$usage" >&2; exit 2; }; prefix=$(realpath "$2") out=$3; shift 3 ;;
  play) [ $# -ge 5 ] || { echo "$usage" >&2; exit 2; }
        prefix=$(realpath "$2") make_assets=$3 game_check=$4 out=$5; shift 5 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
cc=${CC:-cc}

if [ "$step" = build ]; then
  rm -rf "$out"
  mkdir -p "$out"
  # shellcheck disable=SC2046
  "$cc" -O2 -Wall -Wextra -Werror -o "$out/game" "$here/../../examples/game/game.c" \
    $("$prefix/bin/sdl-config" --cflags) $("$prefix/bin/sdl-config" --libs) \
    -lSDL_image -lSDL_mixer -lSDL_ttf -lSDL_gfx
  echo "game: built $out/game with $cc and $prefix/bin/sdl-config"
  exit 0
fi

consolesim=${CONSOLESIM:?CONSOLESIM: the launcher of the simulated console (CTest sets it)}
font=${GAME_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
[ -f "$font" ] || { echo "game: no font at $font (Debian: fonts-dejavu-core)" >&2; exit 1; }
[ -x "$out/game" ] || { echo "game: no $out/game (run.sh build first)" >&2; exit 1; }
rm -rf "$out/data" "$out/sim"
"$make_assets" "$out/data"
# A frame limit far beyond the play, only so that a lost button cannot keep
# the game running for ever.
status=0
LD_LIBRARY_PATH="$prefix/lib" "$consolesim" --out "$out/sim" --buttons "$here/buttons.txt" "$@" -- \
  "$out/game" "$out/data" "$font" 30000 | tee "$out/game.log" || status=$?
[ "$status" = 0 ] || echo "game: FAILED: the game exited with status $status"
"$game_check" "$out/game.log" "$out/sim" && [ "$status" = 0 ]
