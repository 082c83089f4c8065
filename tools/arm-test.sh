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

"$top/tools/sdk.sh" "$sdk"   # with the add-ons (tools/addons.sh)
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

echo "[arm] the add-ons in the SDK"
for f in lib/libSDL_image-1.2.so.0 lib/libSDL_mixer-1.2.so.0 lib/libSDL_ttf-2.0.so.0 \
         lib/libSDL_gfx.so.15 lib/libSDL_net-1.2.so.0 include/SDL/SDL_image.h \
         include/SDL/SDL_mixer.h include/SDL/SDL_ttf.h include/SDL/SDL_gfxPrimitives.h \
         include/SDL/SDL_rotozoom.h include/SDL/SDL_framerate.h include/SDL/SDL_net.h; do
  check "SDK has $f" test -e "$sdk/$f"
done
for f in "$sdk"/lib/libSDL_*.so.*[0-9]; do
  [ -L "$f" ] || check "$(basename "$f") is ARM EABI5 soft-float" is_armel "$f"
done

# Every ELF file of an SDK tree links no SDL but the tree's own, and needs
# nothing beyond the tree's lib/ and the console's C library: each NEEDED
# is resolved by the ARM dynamic loader itself, with only lib/ on the path.
links_only_the_sdks_sdl() { # links_only_the_sdks_sdl SDK_TREE
  local tree=$1 f line name path bad=0
  for f in "$tree"/lib/*.so* "$tree"/bin/*; do
    [ -f "$f" ] && [ ! -L "$f" ] && head -c 4 "$f" | grep -q 'ELF' || continue
    if readelf -d "$f" | grep -qE '\((RPATH|RUNPATH)\)'; then
      echo "[arm]   $(basename "$f") has a built-in library path: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
      bad=1
    fi
    while read -r line; do
      name=${line%% =>*}
      path=$(sed -n 's/.*=> \([^ ]*\) (.*/\1/p' <<< "$line")
      case "$line" in *"not found"*)
        echo "[arm]   $(basename "$f"): $name not found in $tree/lib or the C library"; bad=1; continue ;;
      esac
      [ -n "$path" ] || continue
      case "$name" in
        libc.so.*|libm.so.*|libdl.so.*|libpthread.so.*|librt.so.*) continue ;;
      esac
      if [ "$(dirname "$(realpath "$path")")" != "$(realpath "$tree/lib")" ]; then
        echo "[arm]   $(basename "$f"): $name resolves outside the SDK, to $path"
        bad=1
      fi
    done < <(qemu-arm -L "$sysroot" -E LD_LIBRARY_PATH="$tree/lib" "$sysroot/lib/ld-linux.so.3" \
               --list "$f" 2>&1 | sed 's/^[[:space:]]*//' | grep -v '^/')
    for name in $(readelf -d "$f" | sed -n 's/.*Shared library: \[\(libSDL[^]]*\)\]/\1/p'); do
      [ -e "$tree/lib/$name" ] || { echo "[arm]   $(basename "$f") links $name, an SDL the SDK lacks"; bad=1; }
    done
  done
  return $bad
}
check "every library and program links only the SDK's SDL" links_only_the_sdks_sdl "$sdk"
# The check itself: a library that links an SDL from elsewhere must fail it.
mkdir -p "$work/foreign/lib" "$work/other"
echo 'int SDL_Init(unsigned f) { return (int)f; }' > "$work/stub.c"
echo 'int SDL_Init(unsigned); int game(void) { return SDL_Init(0); }' > "$work/game.c"
arm-linux-gnueabi-gcc -shared -fPIC -o "$work/other/libSDL-1.2.so.0" "$work/stub.c" -Wl,-soname,libSDL-1.2.so.0
arm-linux-gnueabi-gcc -shared -fPIC -o "$work/foreign/lib/libgame.so.1" "$work/game.c" \
  "$work/other/libSDL-1.2.so.0" -Wl,-rpath,"$work/other"
foreign_is_refused() { ! links_only_the_sdks_sdl "$work/foreign" > /dev/null; }
check "the SDL check refuses a library that links another SDL" foreign_is_refused

echo "[arm] stripped sizes of the SDK's libraries"
total=0
for f in "$sdk"/lib/*.so*; do
  [ -L "$f" ] && continue
  arm-linux-gnueabi-strip -o "$work/stripped" "$f"
  size=$(stat -c %s "$work/stripped")
  total=$((total + size))
  printf '[arm]   %-28s %8d bytes\n' "$(basename "$f")" "$size"
done
printf '[arm]   %-28s %8d bytes\n' "all" "$total"

echo "[arm] a copied SDK: sdl-config and pkg-config find the copy"
cp -a "$sdk" "$work/copied-sdk"
copied_flags() {
  local flags
  flags="$("$work/copied-sdk/bin/sdl-config" --cflags --libs) $(PKG_CONFIG_LIBDIR="$work/copied-sdk/lib/pkgconfig" \
    PKG_CONFIG_PATH= pkg-config --cflags --libs SDL_image SDL_mixer SDL_ttf SDL_gfx SDL_net)" || return 1
  echo "[arm]   $flags"
  grep -q -- "-I$work/copied-sdk/include/SDL" <<< "$flags" && grep -q -- "-L$work/copied-sdk/lib" <<< "$flags" \
    && ! grep -q -- "$sdk" <<< "${flags//$work\/copied-sdk/}"
}
check "sdl-config and pkg-config of a copied SDK name the copy" copied_flags
echo "[arm] images, sounds, music, text, shapes and UDP through the add-ons of the copied SDK"
[ -x "$pc/tests/addons/make-addon-assets" ] || cmake --build "$pc" --target make-addon-assets
check "add-on check builds against the copied SDK and passes under qemu-user" \
  env CC=arm-linux-gnueabi-gcc CONSOLESIM="$pc/sim/consolesim" "$top/tests/addons/check.sh" \
  "$work/copied-sdk" "$pc/tests/addons/make-addon-assets" "$work/addons-check" \
  --qemu qemu-arm --qemu-sysroot "$sysroot" --preload "$arm/sim/libconsolesim.so"

echo "[arm] the example game, built against the copied SDK with sdl-config alone, played with scripted buttons"
cmake --build "$pc" --target make-addon-assets game-check > /dev/null
check "the game builds against the copied SDK and plays the scripted buttons under qemu-user" \
  env CC=arm-linux-gnueabi-gcc CONSOLESIM="$pc/sim/consolesim" "$top/tests/game/run.sh" \
  "$work/copied-sdk" "$pc/tests/addons/make-addon-assets" "$pc/tests/game/game-check" "$work/game" \
  --qemu qemu-arm --qemu-sysroot "$sysroot" --preload "$arm/sim/libconsolesim.so"

echo "[arm] the PC's end-to-end tests, run on the ARM programs"
check "end-to-end tests on the ARM build" env CONSOLESDL_TARGET_BUILD="$arm" \
  ctest --test-dir "$pc" -L target --output-on-failure -j2 --timeout 300

echo "[arm] the ARM build of the driver tests, under qemu-user"
check "ARM driver tests" ctest --test-dir "$arm" --output-on-failure -j2 --timeout 600

echo "[arm] drawing paths: ARM instructions per frame, ours beside SDL's own loops (figures only)"
[ -f "$pc/benchmarks/blit/libicount.so" ] || cmake --build "$pc" --target icount > /dev/null
"$top/benchmarks/blit/arm-count.sh" "$arm/benchmarks/blit/blit_bench" \
  "$pc/benchmarks/blit/libicount.so" "$sysroot" \
  || echo "[arm]   (the instruction counts could not be taken; see above)"

echo "[arm] existing SDL 1.2 games from Debian's armel archive, unmodified, with the SDK's add-ons"
games_start=$(date +%s)
check "Debian's games start, show a title, play sound, follow the pad and quit" \
  env ARM_BUILD_DIR="$arm" BUILD_DIR="$pc" "$top/tools/arm-games.sh" "$sdk"
echo "[arm] the games took $(( $(date +%s) - games_start )) s"

echo "[arm] took $(( $(date +%s) - start )) s"
if [ "$fail" != 0 ]; then
  echo "[arm] some checks failed" >&2
  exit 1
fi
echo "[arm] all checks passed"
