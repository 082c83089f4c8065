#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# SPDX-License-Identifier: Zlib
# What SDL_mixer costs an ARM program on the console, by the console CPU
# model (consolesim under qemu-user, its cpu.txt): an empty main() linked
# with SDL alone, with SDL_mixer, and with SDL_mixer and libmodplug linked
# as it used to be (libmodplug builds its tables as it loads); then, with
# the audio open, what loading a module and playing its first second add.
# Figures beside their limits; a figure over its limit says so, and fails
# nothing.
#   cost.sh SDK MAKE_ASSETS OUT
# CONSOLESIM, CONSOLESIM_PRELOAD and SYSROOT as for tests/sdk (CTest sets
# them).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sdk=$(realpath "${1:?usage: cost.sh SDK MAKE_ASSETS OUT}")
make_assets=${2:?usage: cost.sh SDK MAKE_ASSETS OUT}
out=$(realpath -m "${3:?usage: cost.sh SDK MAKE_ASSETS OUT}")
sysroot=${SYSROOT:-/usr/arm-linux-gnueabi}
consolesim=${CONSOLESIM:?CONSOLESIM: the launcher of the simulated console}
preload=${CONSOLESIM_PRELOAD:?CONSOLESIM_PRELOAD: the ARM interposer}
cc=arm-linux-gnueabi-gcc
startup_limit_ms=10 module_limit_ms=50

rm -rf "$out"
mkdir -p "$out"
"$make_assets" "$out/assets" > /dev/null
sdl_cflags=$("$sdk/bin/sdl-config" --cflags)
sdl_libs=$("$sdk/bin/sdl-config" --libs)
echo 'int main(void) { return 0; }' > "$out/empty.c"
# --no-as-needed: each library named is loaded, used or not, as a game that
# links SDL_mixer for its sound effects loads it.
# shellcheck disable=SC2086
{
  $cc -O2 -o "$out/empty-sdl" "$out/empty.c" -Wl,--no-as-needed $sdl_libs
  $cc -O2 -Wall -Wextra -o "$out/mixer-cost" "$here/cost.c" $sdl_cflags -Wl,--no-as-needed -lSDL_mixer $sdl_libs
  $cc -O2 -Wall -Wextra -o "$out/mixer-cost-linked" "$here/cost.c" $sdl_cflags \
    -Wl,--no-as-needed -lSDL_mixer "$sdk/lib/libmodplug.so.1" $sdl_libs
}

# run NAME PROGRAM ARGS...: the program on the simulated console; sets
# insns and ms from its cpu.txt.
run() {
  local name=$1
  shift
  if ! LD_LIBRARY_PATH="$sdk/lib" "$consolesim" --out "$out/run-$name" --qemu qemu-arm --qemu-sysroot "$sysroot" \
       --preload "$preload" -- "$@" > "$out/run-$name.log" 2>&1; then
    echo "mixer-cost: FAILED: $name did not run (see $out/run-$name.log):"
    sed 's/^/  /' "$out/run-$name.log" | tail -n 20
    exit 1
  fi
  insns=$(sed -n 's/^instructions //p' "$out/run-$name/cpu.txt")
  ms=$(sed -n 's/^ms //p' "$out/run-$name/cpu.txt")
  [ -n "$insns" ] && [ -n "$ms" ] || { echo "mixer-cost: FAILED: no figures in $out/$name/cpu.txt"; exit 1; }
}
row() { # row WHAT INSTRUCTIONS MS LIMIT_MS
  local verdict=
  if [ -n "$4" ]; then
    if awk -v ms="$3" -v lim="$4" 'BEGIN { exit !(ms + 0 < lim + 0) }'; then
      verdict="within the limit of $4 ms"
    else
      verdict="OVER the limit of $4 ms"
    fi
  fi
  printf '  %-54s %12d instructions %9.1f ms  %s\n' "$1" "$2" "$3" "$verdict"
}

echo "mixer-cost: the console's time by its CPU model (the profile's clock), each a run of its own"
run empty-sdl "$out/empty-sdl"
sdl_insns=$insns sdl_ms=$ms
run empty-mixer "$out/mixer-cost" empty
mixer_insns=$insns mixer_ms=$ms
run empty-linked "$out/mixer-cost-linked" empty
linked_insns=$insns linked_ms=$ms
row "empty main(), SDL alone" "$sdl_insns" "$sdl_ms" ""
row "empty main(), SDL and SDL_mixer" "$mixer_insns" "$mixer_ms" "$startup_limit_ms"
row "empty main(), SDL_mixer with libmodplug linked (before)" "$linked_insns" "$linked_ms" "$startup_limit_ms"
row "  what SDL_mixer adds to SDL alone" $((mixer_insns - sdl_insns)) \
  "$(awk -v a="$mixer_ms" -v b="$sdl_ms" 'BEGIN { print a - b }')" ""
printf '  %-54s %.1f\n' "before, beside now (ratio)" "$(awk -v a="$linked_ms" -v b="$mixer_ms" 'BEGIN { print a / b }')"

run open "$out/mixer-cost" open
open_insns=$insns open_ms=$ms
run load "$out/mixer-cost" load "$out/assets/song.mod"
load_insns=$insns load_ms=$ms
run play "$out/mixer-cost" play "$out/assets/song.mod"
play_insns=$insns play_ms=$ms
run load-linked "$out/mixer-cost-linked" load "$out/assets/song.mod"
ll_insns=$insns ll_ms=$ms
run open-linked "$out/mixer-cost-linked" open
ol_insns=$insns ol_ms=$ms
sub() { awk -v a="$1" -v b="$2" 'BEGIN { print a - b }'; }
row "audio open, a second of silence mixed" "$open_insns" "$open_ms" ""
row "the first module's load (song.mod): now" $((load_insns - open_insns)) "$(sub "$load_ms" "$open_ms")" "$module_limit_ms"
row "the first module's load (song.mod): before" $((ll_insns - ol_insns)) "$(sub "$ll_ms" "$ol_ms")" "$module_limit_ms"
echo "  (the first module's load opens libmodplug, which builds its tables as it loads: once a run)"
row "its first second of music, mixed" $((play_insns - load_insns)) "$(sub "$play_ms" "$load_ms")" "$module_limit_ms"
