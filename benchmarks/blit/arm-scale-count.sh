#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# What the scaler of scaled modes costs on the console's CPU: for every size
# and depth games ask for, a whole screen scaled onto the 320x240 display
# page, counted under qemu-user by the console CPU model (sim/cpu): ARM
# instructions and estimated cycles per display pixel, ours beside the plain
# C loop that draws the same pixels and beside the floor of exact output on
# ARMv5 (docs: "Scaled modes"), and what a frame costs on the console in
# milliseconds beside the frame's budget.  Prints; no figure decides anything.
# Usage: arm-scale-count.sh ARM_SCALE_BENCH CPU_PLUGIN [SYSROOT] [FRAMES]
set -euo pipefail
bench=$1
plugin=$2
sysroot=${3:-/usr/arm-linux-gnueabi}
frames=${4:-2}
command -v qemu-arm > /dev/null || { echo "arm-scale-count: no qemu-arm (apt-get install qemu-user)" >&2; exit 77; }
[ -f "$plugin" ] || { echo "arm-scale-count: no plugin $plugin (build the pc preset first)" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() { # count WHICH CLASS FRAMES -> "instructions cycles" of the whole run
  qemu-arm -L "$sysroot" -plugin "$plugin,out=$work/count" "$bench" run "$1" "$2" "$3" \
    || { echo "arm-scale-count: $bench run $1 $2 $3 failed" >&2; return 1; }
  awk '/^instructions / { i = $2 } /^cycles / { c = $2 } END { print i, c }' "$work/count"
}

# The floors (instructions a display pixel; the README's "Scaled modes"
# derives them) and the console milliseconds a whole-screen update may take;
# "-" where none is set.
floor_of() {
  case "$1" in
    640x480x16) echo "12.0 3.5" ;;
    640x480x8) echo "14.5 3.5" ;;
    640x480x32) echo "14.75 6" ;;
    800x600x16) echo "64.4 8" ;;
    800x600x8) echo "55.0 -" ;;
    800x600x32) echo "61.25 10" ;;
    1024x768x16) echo "80.0 10" ;;
    1024x768x8) echo "69.8 -" ;;
    1024x768x32) echo "83.2 -" ;;
    512x384x16) echo "36.1 -" ;;
    512x384x8) echo "33.6 -" ;;
    512x384x32) echo "35.5 -" ;;
    *) echo "- -" ;;
  esac
}

printf '[scale] the scaler on the console CPU model (qemu-arm + sim/cpu, %d frames; 533 MHz, no caches), per display pixel and per frame\n' "$frames"
printf '[scale]   %-14s %7s %8s %8s %8s %8s %7s %9s %9s %7s %s\n' screen "px" "ins/px" "cyc/px" \
  "plain" "floor" "/floor" "ms/frame" "plain ms" "target" "verdict"
qemu-arm -L "$sysroot" "$bench" classes > "$work/classes"
while read -r name pixels display_bits; do
  read -r base_i base_c <<< "$(count ours "$name" 0)"
  read -r ours_i ours_c <<< "$(count ours "$name" "$frames")"
  read -r plain_i plain_c <<< "$(count plain "$name" "$frames")"
  read -r floor target <<< "$(floor_of "$name")"
  awk -v n="$name" -v px="$pixels" -v f="$frames" -v bi="$base_i" -v bc="$base_c" \
      -v oi="$ours_i" -v oc="$ours_c" -v pi="$plain_i" -v pc="$plain_c" -v fl="$floor" -v t="$target" 'BEGIN {
    ins = (oi - bi) / f / px; cyc = (oc - bc) / f / px; pins = (pi - bi) / f / px
    ms = (oc - bc) / f / 533e3; pms = (pc - bc) / f / 533e3
    ratio = fl == "-" ? "-" : sprintf("%.2f", ins / fl)
    verdict = ""
    if (fl != "-") verdict = verdict (ins / fl <= 1.25 ? "floor ok" : "floor: not reached")
    if (t != "-") verdict = verdict (ms <= t ? ", ms ok" : ", ms: not reached")
    if (fl == "-") verdict = sprintf("%.1fx the plain loop", pins / ins)
    printf "[scale]   %-14s %7d %8.2f %8.2f %8.2f %8s %7s %9.2f %9.2f %7s %s\n", n, px, ins, cyc, pins, fl, ratio, ms, pms, t, verdict
  }'
done < "$work/classes"
printf '[scale]   (ins/px, cyc/px: ARM instructions and estimated cycles a display pixel;\n'
printf '[scale]    plain: the plain loop'"'"'s instructions a display pixel; /floor: ours over\n'
printf '[scale]    the floor, target 1.25; ms/frame: one whole-screen update on the console,\n'
printf '[scale]    beside the plain loop'"'"'s and the target; a frame'"'"'s budget is 13.3 ms)\n'
