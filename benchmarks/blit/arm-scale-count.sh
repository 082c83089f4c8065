#!/usr/bin/env bash
# ARM instructions per display pixel for the scaler of scaled modes: a whole
# 640x480 screen (RGB565, and 8-bit through its palette) onto a 320x240x16
# display page, the exact 2:1 box, counted by the icount QEMU plugin under
# qemu-user; beside a plain C loop that draws the same pixels and beside the
# floor of exact output on ARMv5 (README: "Scaled modes").  Then what a full
# frame costs at 60 frames a second.  Prints; no figure decides anything.
# Usage: arm-scale-count.sh ARM_SCALE_BENCH ICOUNT_PLUGIN [SYSROOT] [FRAMES]
set -euo pipefail
bench=$1
plugin=$2
sysroot=${3:-/usr/arm-linux-gnueabi}
frames=${4:-10}
command -v qemu-arm > /dev/null || { echo "arm-scale-count: no qemu-arm (apt-get install qemu-user)" >&2; exit 77; }
[ -f "$plugin" ] || { echo "arm-scale-count: no plugin $plugin (build the pc preset first)" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count() { # count PATH FRAMES -> instructions of the whole run
  qemu-arm -L "$sysroot" -plugin "$plugin,out=$work/count" "$bench" run "$1" "$2" \
    || { echo "arm-scale-count: $bench run $1 $2 failed" >&2; return 1; }
  awk '/^instructions/ { print $2 }' "$work/count"
}
per_frame() {
  local base full
  base=$(count "$1" 0)
  full=$(count "$1" "$frames")
  echo $(( (full - base) / frames ))
}

pixels=76800
printf '[scale] ARM instructions, 640x480 onto 320x240x16 (2:1 box), per display pixel (qemu-arm + icount plugin, %d frames)\n' "$frames"
printf '[scale]   %-7s %12s %9s %9s %8s %11s %10s %s\n' screen frame ours/px plain/px floor ours/floor "M/s@60fps" target
# The floors (README): 16-bit 12.0, 8-bit 14.5 instructions a display pixel.
for row in "16 scale16 plain16 12.0" "8 scale8 plain8 14.5"; do
  read -r depth ours_path plain_path floor <<< "$row"
  ours=$(per_frame "$ours_path")
  plain=$(per_frame "$plain_path")
  awk -v d="$depth-bit" -v o="$ours" -v p="$plain" -v n="$pixels" -v f="$floor" 'BEGIN {
    r = (o / n) / f;
    printf "[scale]   %-7s %12d %9.2f %9.2f %8.1f %11.3f %10.1f %s\n", d, o, o / n, p / n, f, r, o * 60 / 1e6,
      "<= 1.10 x floor" (r <= 1.10 ? "" : " (not reached)")
  }'
done
printf '[scale]   (frame: instructions to scale one whole screen, what a flip of a scaled\n'
printf '[scale]    double-buffered game costs besides the pan; M/s@60fps: millions of\n'
printf '[scale]    instructions a second at 60 such frames)\n'
