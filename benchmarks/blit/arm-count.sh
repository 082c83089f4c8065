#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# ARM instructions per 320x240x16 frame for each drawing path, ours beside
# SDL's own loops and entry (SDL_NOFASTBLIT) and the memset/memcpy bound,
# counted by the icount QEMU plugin under qemu-user.  A path's count is the
# difference between a run of FRAMES frames and a run of none, over FRAMES.
# Then the sprite table: the entry per blit and the sprite paths per pixel,
# the figure before this library's sprite work, ours, SDL's and the target.
# Prints; no figure decides anything.
# Usage: arm-count.sh ARM_BLIT_BENCH ICOUNT_PLUGIN [SYSROOT] [FRAMES]
set -euo pipefail
bench=$1
plugin=$2
sysroot=${3:-/usr/arm-linux-gnueabi}
frames=${4:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() { # count PATH FRAMES [env...] -> instructions of the whole run
  local path=$1 n=$2; shift 2
  env "$@" qemu-arm -L "$sysroot" -plugin "$plugin,out=$work/count" "$bench" run "$path" "$n" \
    || { echo "arm-count: $bench run $path $n failed" >&2; return 1; }
  awk '/^instructions/ { print $2 }' "$work/count"
}
per_frame() { # per_frame PATH [env...]
  local path=$1; shift
  local base full
  base=$(count "$path" 0 "$@")
  full=$(count "$path" "$frames" "$@")
  echo $(( (full - base) / frames ))
}

memset_i=$(per_frame memset)
memcpy_i=$(per_frame memcpy)
# this program's own cost of 100 sprite calls, taken off the entry's figure
harness_i=$(per_frame harness)
printf '[blit] ARM instructions per 320x240x16 frame (qemu-arm + icount plugin, %d frames)\n' "$frames"
printf '[blit]   bound: memset of the frame %d, memcpy of the frame %d\n' "$memset_i" "$memcpy_i"
printf '[blit]   %-11s %10s %10s %9s %9s %10s %8s %s\n' path ours SDL ours/px SDL/px ours/bound SDL/ours target
targets=(
  "fill 76800 memset 1.1x_memset"
  "copy 76800 memcpy 1.1x_memcpy"
  "entry 100 - 120/blit"
  "key 25600 - 5/px"
  "keyrle 25600 - (SDL's_RLE)"
  "alpha 25600 - 8/px"
  "alphakey 25600 - 9/px"
  "pixelalpha 25600 - -"
  "pixelalpha128 25600 - 16/px"
  "palette 76800 - 2.5/px"
  "palette8 76800 - see_below"
  "key8 25600 - see_below"
  "convert24 76800 - see_below"
)
declare -A ours_of sdl_of
for t in "${targets[@]}"; do
  read -r path pixels bound target <<< "$t"
  ours=$(per_frame "$path")
  sdl=$(per_frame "$path" SDL_NOFASTBLIT=1)
  ours_of[$path]=$ours
  sdl_of[$path]=$sdl
  case "$bound" in
    memset) b=$memset_i ;;
    memcpy) b=$memcpy_i ;;
    *) b=0 ;;
  esac
  awk -v p="$path" -v o="$ours" -v s="$sdl" -v n="$pixels" -v b="$b" -v t="${target//_/ }" 'BEGIN {
    r = (b > 0) ? sprintf("%.2f", o / b) : "-";
    printf "[blit]   %-11s %10d %10d %9.2f %9.2f %10s %8.2f %s\n", p, o, s, o / n, s / n, r, s / o, t
  }'
done
printf '[blit]   (per pixel: over the pixels drawn, 76800 for full-screen paths, 100x16x16 for sprites;\n'
printf '[blit]    entry: 100 blits of one pixel, so per blit is the per-pixel column;\n'
printf '[blit]    the benchmark'"'"'s own loop of 100 sprite calls costs %d a frame)\n' "$harness_i"
# the sprite paths draw 100 sprites a frame through the same loop
for p in entry key alpha alphakey pixelalpha128 key8; do
  ours_of[$p]=$((ours_of[$p] - harness_i))
  sdl_of[$p]=$((sdl_of[$p] - harness_i))
done

# The sprite table: "before" is the figure this library had before its
# sprite work (fixed), the others are this run's, less the benchmark's own
# loop of 100 sprite calls.
printf '[blit] sprites: ARM instructions per blit (entry) or per pixel\n'
printf '[blit]   %-66s %8s %8s %8s %8s\n' path before ours SDL target
sprite_rows=(
  "entry|blit entry (clip, lock checks, dispatch; 1-pixel copy), per blit|100|274|120"
  "key|colour-key 565, per pixel|25600|8.0|5.0"
  "alpha|surface alpha 565, per pixel|25600|11.3|8.0"
  "alphakey|surface alpha + colour key, per pixel|25600|22.5|9.0"
  "pixelalpha128|per-pixel alpha ARGB8888 -> 565 at alpha 128, per pixel|25600|30.4|16"
  "palette|8-bit palette -> 565 full frame, per pixel|76800|3.1|2.5"
)
for r in "${sprite_rows[@]}"; do
  IFS='|' read -r path what n before target <<< "$r"
  awk -v w="$what" -v o="${ours_of[$path]}" -v s="${sdl_of[$path]}" -v n="$n" -v b="$before" -v t="$target" 'BEGIN {
    printf "[blit]   %-66s %8s %8.1f %8.1f %8s %s\n", w, b, o / n, s / n, "<= " t, (o / n <= t ? "" : "(not reached)")
  }'
done

# The conversions scaled games reach (README, "Fast drawing"): ours beside
# SDL's and the floor, the least exact output can cost per pixel on ARMv5
# (derived in the README); each row's target is 1.25 times its floor.  The
# sprite rows include the blit entry, a blit per 256 pixels.
printf '[blit] conversions: ARM instructions per pixel, ours beside SDL'"'"'s and the floor\n'
printf '[blit]   %-58s %8s %8s %8s %11s\n' path ours SDL floor ours/floor
conversion_rows=(
  "palette8|8-bit palette -> another 8-bit palette, full frame|76800|2.625"
  "key8|8-bit colour key -> another palette, sprites (with the entry)|25600|4.46"
  "convert24|24-bit RGB888 -> RGB565 (SDL's BlitNtoN), full frame|76800|5.5"
)
for r in "${conversion_rows[@]}"; do
  IFS='|' read -r path what n floor <<< "$r"
  awk -v w="$what" -v o="${ours_of[$path]}" -v s="${sdl_of[$path]}" -v n="$n" -v f="$floor" 'BEGIN {
    q = o / n / f
    printf "[blit]   %-58s %8.2f %8.2f %8.2f %11.2f %s\n", w, o / n, s / n, f, q, (q <= 1.25 ? "" : "(over 1.25x the floor)")
  }'
done
