#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The mixer fuzz target's seeds, made at build time: the add-on checks'
# sounds and music (make-addon-assets), each as every way in (the first byte
# of an input picks Mix_LoadWAV_RW, Mix_LoadMUS_RW or Mix_LoadMUS with a
# file-name extension: mixer_fuzz.cpp), and damaged copies of each (cut in
# half, a few bits flipped, a wrong header), beside a game's XML description.
#   mixer-seeds.sh MAKE_ASSETS OUT
set -euo pipefail
make_assets=${1:?usage: mixer-seeds.sh MAKE_ASSETS OUT}
out=${2:?usage: mixer-seeds.sh MAKE_ASSETS OUT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$make_assets" "$work/assets" > /dev/null
rm -rf "$out"
mkdir -p "$out"
# The extensions' order is mixer_fuzz.cpp's; the first byte is
# way + 3 * extension.
extensions=(wav ogg mod xm s3m it mid voc aiff xml none)
ext_index() { local i; for i in "${!extensions[@]}"; do [ "${extensions[$i]}" != "$1" ] || echo "$i"; done; }
seed() { # seed NAME FILE EXTENSION: the file through each way in
  local way byte
  for way in 0 1 2; do
    byte=$((way + 3 * $(ext_index "$3")))
    { printf "\\$(printf '%03o' "$byte")"; cat "$2"; } > "$out/$1-$way"
  done
}
printf '<?xml version="1.0" encoding="UTF-8"?>\n<music file="music-ending.ogg" loop="true">\n  <title>Ending</title>\n</music>\n' \
  > "$work/description.xml"
seed description "$work/description.xml" xml
for f in blip.wav jump.wav tone.ogg song.mod chord.mod; do
  a=$work/assets/$f
  ext=${f##*.}
  size=$(stat -c %s "$a")
  seed "$f" "$a" "$ext"
  head -c $((size / 2)) "$a" > "$work/cut"
  seed "$f-cut" "$work/cut" "$ext"
  cp "$a" "$work/flipped"
  for at in 5 21 45 $((size / 3)) $((size / 2)); do
    printf "\\$(printf '%03o' $(( $(od -An -tu1 -j "$at" -N1 "$a") ^ 0x41 )))" \
      | dd of="$work/flipped" bs=1 seek="$at" conv=notrunc status=none
  done
  seed "$f-flipped" "$work/flipped" "$ext"
  { printf 'XXXX'; tail -c +5 "$a"; } > "$work/header"
  seed "$f-header" "$work/header" "$ext"
done
echo "[fuzz] mixer: $(ls "$out" | wc -l) seeds in $out"
