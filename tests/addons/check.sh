#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Builds tests/addons/addons_check.c and music_folder.c against an installed
# SDL with its add-ons the way a game developer would (sdl-config and
# pkg-config of that tree alone), and runs them on the simulated console:
# each step a CTest test (the build is the fixture the runs need).
#   check.sh build PREFIX OUT
#   check.sh run PREFIX MAKE_ASSETS OUT [CONSOLESIM_ARGS...]
#   check.sh music PREFIX MAKE_ASSETS OUT [CONSOLESIM_ARGS...]
# (music: a game's music folder, an XML description beside each piece,
# loaded file by file through Mix_LoadMUS: music_folder.c)
# PREFIX: the tree (the SDK, or the PC build's install); MAKE_ASSETS: the
# asset generator (runs on this machine); OUT: a folder for the program and
# the results. CC picks the compiler (the cross compiler for the SDK);
# CONSOLESIM the launcher (CTest sets it); CONSOLESIM_ARGS go to it (qemu).
# ADDONS_CHECK_HOSTILE reaches the check program (README: environment).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage="usage: check.sh build PREFIX OUT | check.sh run|music PREFIX MAKE_ASSETS OUT [CONSOLESIM_ARGS...]"
step=${1:-}
case "$step" in
  build) [ $# -eq 3 ] || { echo "$usage" >&2; exit 2; }; prefix=$(realpath "$2") out=$3; shift 3 ;;
  run|music) [ $# -ge 4 ] || { echo "$usage" >&2; exit 2; }; prefix=$(realpath "$2") make_assets=$3 out=$4; shift 4 ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
cc=${CC:-cc}

if [ "$step" = build ]; then
  rm -rf "$out"
  mkdir -p "$out"
  # Only the tree's own pkg-config files: sdl.pc too comes from PREFIX.
  flags=$(PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH= \
    pkg-config --cflags --libs SDL_image SDL_mixer SDL_ttf SDL_gfx SDL_net)
  # shellcheck disable=SC2086
  "$cc" -O2 -Wall -Wextra -o "$out/addons-check" "$here/addons_check.c" \
    $("$prefix/bin/sdl-config" --cflags) $flags $("$prefix/bin/sdl-config" --libs) -lm
  # shellcheck disable=SC2046
  "$cc" -O2 -Wall -Wextra -o "$out/music-folder" "$here/music_folder.c" \
    $("$prefix/bin/sdl-config" --cflags) -lSDL_mixer $("$prefix/bin/sdl-config" --libs)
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
  echo "addons-check: built $out/addons-check and $out/music-folder with $cc and $prefix's sdl-config and pkg-config"
  exit 0
fi

consolesim=${CONSOLESIM:?CONSOLESIM: the launcher of the simulated console (CTest sets it)}
if [ "$step" = music ]; then
  [ -x "$out/music-folder" ] || { echo "check.sh: no $out/music-folder (check.sh build first)" >&2; exit 1; }
  rm -rf "$out/music-assets" "$out/music" "$out/music-sim"
  "$make_assets" "$out/music-assets"
  # The folder as a game's data has it: each piece with its description.
  music=$out/music
  mkdir -p "$music"
  for piece in title.ogg:tone.ogg level.mod:song.mod boss.mod:chord.mod jingle.wav:jump.wav ending.ogg:tone.ogg; do
    name=music-${piece%%:*}
    cp "$out/music-assets/${piece#*:}" "$music/$name"
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<music file="%s" volume="100" loop="true">\n  <title>%s</title>\n</music>\n' \
      "$name" "${name%.*}" > "$music/$name.xml"
  done
  printf '<music/>\n' > "$music/music-credits.xml"   # shorter than any header
  # A WAV cut short (its data chunk says more than the file holds): music
  # that plays what it holds, and loops.
  jump=$out/music-assets/jump.wav
  head -c $(( $(stat -c %s "$jump") / 2 )) "$jump" > "$music/music-cut.wav"
  # A WAV whose first chunk is its data, not its format: damaged music.
  printf 'RIFF\044\000\000\000WAVEdata\004\000\000\000\000\000\000\000' > "$music/music-damaged.wav"
  printf 'Music for the game.\n' > "$music/readme.txt" # not music-*: never loaded
  LD_LIBRARY_PATH="$prefix/lib" "$consolesim" --out "$out/music-sim" "$@" -- "$out/music-folder" "$music"
  exit
fi
font=${ADDONS_CHECK_FONT:-/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf}
[ -f "$font" ] || { echo "check.sh: no font at $font (Debian: fonts-dejavu-core)" >&2; exit 1; }
[ -x "$out/addons-check" ] || { echo "check.sh: no $out/addons-check (check.sh build first)" >&2; exit 1; }
rm -rf "$out/assets" "$out/sim"
"$make_assets" "$out/assets"
LD_LIBRARY_PATH="$prefix/lib" "$consolesim" --out "$out/sim" "$@" -- \
  "$out/addons-check" "$out/assets" "$font"
