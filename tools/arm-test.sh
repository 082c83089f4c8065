#!/usr/bin/env bash
# The console target's test leg: builds the ARM soft-float SDK (tools/sdk.sh),
# checks what it holds, builds a game against it as a user would, and runs the
# console's programs and the driver tests under qemu-user, on the simulated
# console.  Needs the PC build too (its consolesim launcher runs the ARM
# programs): run tools/build.sh first, or let this script do it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sdk=${SDK_DIR:-$top/console-sdk}
arm=${ARM_BUILD_DIR:-$top/build-arm}
pc=${BUILD_DIR:-$top/build}
sysroot=/usr/arm-linux-gnueabi
start=$(date +%s)
fail=0
check() { # check DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then echo "[arm] ok: $what"; else echo "[arm] FAILED: $what"; fail=1; fi
}

"$top/tools/sdk.sh" "$sdk"
[ -x "$pc/sim/consolesim" ] || "$top/tools/build.sh" --no-setup

echo "[arm] what the SDK holds"
for f in lib/libSDL-1.2.so.0 lib/libSDL.a include/SDL/SDL.h bin/sdl-config \
         lib/pkgconfig/sdl.pc bin/startup-test; do
  check "SDK has $f" test -e "$sdk/$f"
done
is_armel() { # ARM EABI5, soft-float calling convention
  file -L "$1" | grep -q 'ARM, EABI5' && readelf -h "$1" | grep -q 'soft-float ABI'
}
check "library is ARM EABI5 soft-float" is_armel "$sdk/lib/libSDL-1.2.so.0"
check "startup-test is ARM EABI5 soft-float" is_armel "$sdk/bin/startup-test"
file -L "$sdk/lib/libSDL-1.2.so.0" "$sdk/bin/startup-test" | sed 's/^/[arm]   /'

needed=$(readelf -d "$sdk/lib/libSDL-1.2.so.0" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')
echo "[arm] libSDL-1.2.so.0 needs: $needed"
only_c_libs() {
  for n in $needed; do
    case "$n" in libc.so.*|libm.so.*|libdl.so.*|libpthread.so.*) ;; *) return 1 ;; esac
  done
}
check "library needs only libc, libm, libdl, libpthread" only_c_libs

# Debian's own armel SDL 1.2 library (libsdl1.2debian:armel 1.2.15+dfsg2-8,
# with X11, ALSA and more), stripped, for comparison.
debian_size=397128
ours=$(stat -L -c %s "$sdk/lib/libSDL-1.2.so.0")
ratio=$(awk -v a="$ours" -v b="$debian_size" 'BEGIN { printf "%.2f", a / b }')
printf '[arm] stripped libSDL-1.2.so.0: ours %d bytes, Debian armel %d bytes, ratio %s (target at most 0.70)\n' \
  "$ours" "$debian_size" "$ratio"
check "library at most 70% of Debian's" awk -v r="$ratio" 'BEGIN { exit !(r <= 0.70) }'

echo "[arm] building examples/bounce against the SDK with the cross compiler alone"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck disable=SC2046
check "bounce builds with sdl-config" arm-linux-gnueabi-gcc -O2 -o "$work/bounce" \
  "$top/examples/bounce/bounce.c" $("$sdk/bin/sdl-config" --cflags --libs)
run_bounce() {
  out=$(LD_LIBRARY_PATH="$sdk/lib" "$pc/sim/consolesim" --out "$work/bounce-out" \
    --qemu qemu-arm --qemu-sysroot "$sysroot" --preload "$arm/sim/libconsolesim.so" \
    -- "$work/bounce" 10 2>&1)
  echo "$out" | sed 's/^/[arm]   /'
  echo "$out" | grep -q '^bounce: 10 frames$' && test -f "$work/bounce-out/screen.png"
}
check "bounce runs on the simulated console under qemu-user" run_bounce

echo "[arm] the PC's end-to-end tests, run on the ARM programs"
check "end-to-end tests on the ARM build" env CONSOLESDL_TARGET_BUILD="$arm" \
  ctest --test-dir "$pc" -L target --output-on-failure -j2 --timeout 300

echo "[arm] the ARM build of the driver tests, under qemu-user"
check "ARM driver tests" ctest --test-dir "$arm" --output-on-failure -j2 --timeout 600

echo "[arm] took $(( $(date +%s) - start )) s"
if [ "$fail" != 0 ]; then
  echo "[arm] some checks failed" >&2
  exit 1
fi
echo "[arm] all checks passed"
