#!/usr/bin/env bash
# Checks of the console's SDK as a game developer receives it; each is a
# CTest test of the console build (tests/sdk/CMakeLists.txt).
#
#   sdk-checks.sh contents SDK          what it holds: ARM EABI5 soft-float, libSDL
#                                       needs only the C library, its size beside Debian's
#   sdk-checks.sh links SDK             every library and program links only the SDK's
#                                       SDL and resolves from lib/ alone (and the check
#                                       refuses a library that links another SDL)
#   sdk-checks.sh bounce SDK OUT        examples/bounce built with sdl-config alone, run
#                                       on the simulated console under qemu-user
#   sdk-checks.sh copied SDK OUT        a copy's sdl-config and pkg-config name the copy
#   sdk-checks.sh sizes SDK             the stripped size of every library (figures)
#
# The simulated console's launcher is CONSOLESIM and the ARM interposer
# CONSOLESIM_PRELOAD (set by CTest); the ARM C library is SYSROOT
# (default /usr/arm-linux-gnueabi).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check=${1:?usage: sdk-checks.sh contents|links|bounce|copied|sizes SDK [OUT]}
sdk=$(realpath "${2:?the SDK folder}")
out=${3:-}
sysroot=${SYSROOT:-/usr/arm-linux-gnueabi}
fail=0
ok() { echo "ok: $*"; }
bad() { echo "FAILED: $*"; fail=1; }
expect() { # expect DESCRIPTION COMMAND...
  local what=$1; shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
is_armel() { # ARM EABI5, soft-float calling convention
  file -L "$1" | grep -q 'ARM, EABI5' && readelf -h "$1" | grep -q 'soft-float ABI'
}
fresh_dir() { rm -rf "$1" && mkdir -p "$1"; }

contents() {
  local f n needed
  for f in lib/libSDL-1.2.so.0 lib/libSDL.a include/SDL/SDL.h bin/sdl-config \
           lib/pkgconfig/sdl.pc bin/startup-test \
           lib/libSDL_image-1.2.so.0 lib/libSDL_mixer-1.2.so.0 lib/libSDL_ttf-2.0.so.0 \
           lib/libSDL_gfx.so.15 lib/libSDL_net-1.2.so.0 include/SDL/SDL_image.h \
           include/SDL/SDL_mixer.h include/SDL/SDL_ttf.h include/SDL/SDL_gfxPrimitives.h \
           include/SDL/SDL_rotozoom.h include/SDL/SDL_framerate.h include/SDL/SDL_net.h; do
    expect "SDK has $f" test -e "$sdk/$f"
  done
  for f in "$sdk/lib/libSDL-1.2.so.0" "$sdk/bin/startup-test" "$sdk"/lib/libSDL_*.so.*[0-9]; do
    [ -L "$f" ] || expect "$(basename "$f") is ARM EABI5 soft-float" is_armel "$f"
  done
  needed=$(readelf -d "$sdk/lib/libSDL-1.2.so.0" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p' | tr '\n' ' ')
  echo "libSDL-1.2.so.0 needs: $needed"
  local only_c=0
  for n in $needed; do
    case "$n" in libc.so.*|libm.so.*|libdl.so.*|libpthread.so.*) ;; *) only_c=1 ;; esac
  done
  expect "libSDL-1.2.so.0 needs only libc, libm, libdl, libpthread" test "$only_c" = 0
  # Debian's own armel SDL 1.2 library (libsdl1.2debian:armel 1.2.15+dfsg2-8,
  # with X11, ALSA and more), stripped, for comparison.
  local debian_size=397128 ours ratio
  ours=$(stat -L -c %s "$sdk/lib/libSDL-1.2.so.0")
  ratio=$(awk -v a="$ours" -v b="$debian_size" 'BEGIN { printf "%.2f", a / b }')
  printf 'stripped libSDL-1.2.so.0: ours %d bytes, Debian armel %d bytes, ratio %s (under 0.60)\n' \
    "$ours" "$debian_size" "$ratio"
  expect "libSDL-1.2.so.0 under 60% of Debian's" awk -v r="$ratio" 'BEGIN { exit !(r < 0.60) }'
}

# Every ELF file of a tree links no SDL but the tree's own, and needs nothing
# beyond the tree's lib/ and the console's C library: each NEEDED is resolved
# by the ARM dynamic loader itself, with only lib/ on the path.
links_only_the_trees_sdl() { # links_only_the_trees_sdl TREE
  local tree=$1 f line name path bad=0
  for f in "$tree"/lib/*.so* "$tree"/bin/*; do
    [ -f "$f" ] && [ ! -L "$f" ] && head -c 4 "$f" | grep -q 'ELF' || continue
    if readelf -d "$f" | grep -qE '\((RPATH|RUNPATH)\)'; then
      echo "  $(basename "$f") has a built-in library path: $(readelf -d "$f" | grep -E 'RPATH|RUNPATH')"
      bad=1
    fi
    while read -r line; do
      name=${line%% =>*}
      path=$(sed -n 's/.*=> \([^ ]*\) (.*/\1/p' <<< "$line")
      case "$line" in *"not found"*)
        echo "  $(basename "$f"): $name not found in $tree/lib or the C library"; bad=1; continue ;;
      esac
      [ -n "$path" ] || continue
      case "$name" in
        libc.so.*|libm.so.*|libdl.so.*|libpthread.so.*|librt.so.*) continue ;;
      esac
      if [ "$(dirname "$(realpath "$path")")" != "$(realpath "$tree/lib")" ]; then
        echo "  $(basename "$f"): $name resolves outside the tree, to $path"
        bad=1
      fi
    done < <(qemu-arm -L "$sysroot" -E LD_LIBRARY_PATH="$tree/lib" "$sysroot/lib/ld-linux.so.3" \
               --list "$f" 2>&1 | sed 's/^[[:space:]]*//' | grep -v '^/')
    for name in $(readelf -d "$f" | sed -n 's/.*Shared library: \[\(libSDL[^]]*\)\]/\1/p'); do
      [ -e "$tree/lib/$name" ] || { echo "  $(basename "$f") links $name, an SDL the tree lacks"; bad=1; }
    done
  done
  return $bad
}

links() {
  expect "every library and program links only the SDK's SDL" links_only_the_trees_sdl "$sdk"
  # The check itself: a library that links an SDL from elsewhere must fail it.
  local work
  work=$(mktemp -d)
  mkdir -p "$work/foreign/lib" "$work/other"
  echo 'int SDL_Init(unsigned f) { return (int)f; }' > "$work/stub.c"
  echo 'int SDL_Init(unsigned); int game(void) { return SDL_Init(0); }' > "$work/game.c"
  arm-linux-gnueabi-gcc -shared -fPIC -o "$work/other/libSDL-1.2.so.0" "$work/stub.c" -Wl,-soname,libSDL-1.2.so.0
  arm-linux-gnueabi-gcc -shared -fPIC -o "$work/foreign/lib/libgame.so.1" "$work/game.c" \
    "$work/other/libSDL-1.2.so.0" -Wl,-rpath,"$work/other"
  if links_only_the_trees_sdl "$work/foreign" > /dev/null; then
    bad "the check refuses a library that links another SDL"
  else
    ok "the check refuses a library that links another SDL"
  fi
  rm -rf "$work"
}

bounce() {
  [ -n "$out" ] || { echo "sdk-checks.sh bounce: no OUT folder" >&2; exit 2; }
  fresh_dir "$out"
  # shellcheck disable=SC2046
  expect "bounce builds with the SDK's sdl-config" arm-linux-gnueabi-gcc -O2 -o "$out/bounce" \
    "$top/examples/bounce/bounce.c" $("$sdk/bin/sdl-config" --cflags --libs)
  local lines
  lines=$(LD_LIBRARY_PATH="$sdk/lib" "${CONSOLESIM:?}" --out "$out/sim" \
    --qemu qemu-arm --qemu-sysroot "$sysroot" --preload "${CONSOLESIM_PRELOAD:?}" \
    -- "$out/bounce" 10 2>&1) || true
  echo "$lines" | sed 's/^/  /'
  expect "bounce runs 10 frames on the simulated console under qemu-user" \
    grep -q '^bounce: 10 frames$' <<< "$lines"
  expect "bounce leaves a screen.png" test -f "$out/sim/screen.png"
  # The console CPU model runs with it: a row in frames.csv for each of its
  # flips (a frame closes at each; the first row is the start-up), and
  # session.json's cpu section.
  expect "the console CPU model counts bounce's 10 flips as frames" \
    test "$(($(wc -l < "$out/sim/frames.csv") - 2))" -ge 10
  expect "session.json has the frames' cost on the console" grep -q '"frame_ms"' "$out/sim/session.json"
}

copied() {
  [ -n "$out" ] || { echo "sdk-checks.sh copied: no OUT folder" >&2; exit 2; }
  fresh_dir "$out"
  cp -a "$sdk" "$out/copied-sdk"
  local copy=$out/copied-sdk flags
  flags="$("$copy/bin/sdl-config" --cflags --libs) $(PKG_CONFIG_LIBDIR="$copy/lib/pkgconfig" \
    PKG_CONFIG_PATH= pkg-config --cflags --libs sdl SDL_image SDL_mixer SDL_ttf SDL_gfx SDL_net)"
  echo "  $flags"
  expect "the copy's flags name its include/SDL" grep -q -- "-I$copy/include/SDL" <<< "$flags"
  expect "the copy's flags name its lib" grep -q -- "-L$copy/lib" <<< "$flags"
  local others=${flags//$copy/}
  expect "the copy's flags never name the original" test "${others/$sdk/}" = "$others"
}

sizes() {
  local f size total=0 stripped
  stripped=$(mktemp)
  echo "stripped sizes of the SDK's libraries"
  for f in "$sdk"/lib/*.so*; do
    [ -L "$f" ] && continue
    arm-linux-gnueabi-strip -o "$stripped" "$f"
    size=$(stat -c %s "$stripped")
    total=$((total + size))
    printf '  %-28s %8d bytes\n' "$(basename "$f")" "$size"
  done
  printf '  %-28s %8d bytes\n' "all of lib/" "$total"
  rm -f "$stripped"
}

case "$check" in
  contents|links|bounce|copied|sizes) "$check" ;;
  *) echo "sdk-checks.sh: unknown check $check (contents, links, bounce, copied, sizes)" >&2; exit 2 ;;
esac
exit $fail
