#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# A real SDL 1.2 game's upstream source from Debian's source archive, built
# against the console SDK with only the README's recipe for its own build
# system, and played on the simulated console with one command (consolesim
# knows the ARM program and takes the SDK from CONSOLE_SDK): a picture, the
# picture following a press, sound, a clean exit with the terminal given
# back. The game's data stay in its folder on the PC's disk.
#
#   porting.sh GAME SDK OUT        GAME: gemdropx (a plain Makefile),
#                                  pachi (autotools, AM_PATH_SDL),
#                                  meritous (a plain Makefile; 640x480)
#
# gemdropx and pachi play on a display that takes their size; meritous, made
# for 640x480, plays on the console's own 320x240 through SDL_FBSCALE=1.
#
# The source is fetched once (apt-get source --download-only, into
# .deps/porting/); without it the check prints "SKIPPED: ..." and exits 77.
# A game is patched only where the game itself is at fault: patches/GAME-*.patch,
# each with a line saying why. CONSOLESIM is the launcher.
#
# For measuring by hand: PORTING_SCALED=1 plays every game on the console's
# own 320x240 with SDL_FBSCALE=1 and SDL_FBHIDECURSOR=1 (the picture and the
# press are then judged on the scaled display); GAME_CPU_PROFILE=1 adds the
# console CPU model's profile (consolesim --cpu-profile, OUT/sim/cpu-profile.txt)
# with the ARM build's unstripped libSDL (ARM_BUILD_DIR, default build-arm/)
# first on the library path, so that SDL's functions show by name.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../.." && pwd)
game=${1:?usage: porting.sh GAME SDK OUT}
sdk=$(realpath "${2:?the SDK}")
out=$(realpath -m "${3:?the OUT folder}")
launcher=${CONSOLESIM:?the launcher (build/sim/consolesim)}
cache=$top/.deps/porting
say() { printf '[porting] %s: %s\n' "$game" "$*"; }

# game | source package | tarball | folder | build system | program (in the folder) | key map | press | quit |
#   what the press does | display (any: takes the game's size; console: 320x240, scaled)
# The press: BUTTONS, and the picture must change; or BUTTONS~sound, tapped
# until the game plays a sound (meritous: its title pulses for ever and is
# silent, as Debian's source has no music; the first tap starts a game, the
# next ones charge the hero's circuit, which hums). The quit: buttons tapped
# in turn until the game ends (meritous: escape and return leave a game,
# escape on the title ends it).
case "$game" in
  gemdropx) entry="gemdropx|gemdropx_0.9.orig.tar.gz|gemdropx-0.9|make|gemdropx|2=left,6=right,8=space,9=escape,12=left ctrl|0x100|0x200|start leaves the title|any" ;;
  pachi) entry="pachi|pachi_1.0.orig.tar.gz|Pachi|autotools|src/pachi|0=up,4=down,2=left,6=right,8=return,9=escape,12=space|0x10|0x200|down moves the menu's selection|any" ;;
  meritous) entry="meritous|meritous_1.5.orig.tar.gz|meritous-v1.5|make|meritous|0=up,4=down,2=left,6=right,8=space,9=escape,12=return|0x100~sound|0x200 0x1000|space starts a game and charges the circuit|console" ;;
  *) echo "porting.sh: unknown game $game (gemdropx, pachi, meritous)" >&2; exit 2 ;;
esac
IFS='|' read -r package tarball folder system program map press quit what display <<< "$entry"

# ---- the source ---------------------------------------------------------------
mkdir -p "$cache"
if [ ! -f "$cache/$tarball" ]; then
  say "fetching the source (apt-get source --download-only $package)"
  (cd "$cache" && apt-get source -q --download-only "$package") > "$cache/$package.log" 2>&1 || true
  if [ ! -f "$cache/$tarball" ]; then
    echo "SKIPPED: $package's source ($tarball) is not in Debian's source archive here (see $cache/$package.log)"
    exit 77
  fi
fi
rm -rf "$out"
mkdir -p "$out"
# The source lies at least 160 characters deep, whatever the depth of the
# folder this runs in: games keep their data's path, compiled in, in short
# buffers, and a check that passed only where the build folder was shallow
# would fail for a porter (or CI) working deeper.
tree=$out/source
while [ ${#tree} -lt 160 ]; do tree=$tree/in-a-deep-folder; done
mkdir -p "$tree"
tar -C "$tree" -xzf "$cache/$tarball"
src=$tree/$folder
shopt -s nullglob
for p in "$here/patches/$game"-*.patch; do
  say "patch $(basename "$p"): $(sed -n 's/^Why: //p' "$p" | head -n 1)"
  patch -d "$src" -p1 --quiet < "$p"
done
shopt -u nullglob

# ---- the README's recipe --------------------------------------------------------
say "building with $system against $sdk"
case "$system" in
  make)
    # the data where the source has them: gemdropx's DATA_PREFIX, meritous's pkgdatadir
    (cd "$src" && . "$sdk/environment-setup" > /dev/null && make CC="$CC" DATA_PREFIX="$src/data" pkgdatadir="$src/dat") \
      > "$out/build.log" 2>&1 ;;
  autotools)
    # --enable-devel: the game's own way to run from its folder (data and scores there)
    (cd "$src" && . "$sdk/environment-setup" > /dev/null && ./configure --host=arm-linux-gnueabi --enable-devel && make) \
      > "$out/build.log" 2>&1 ;;
esac || { tail -n 30 "$out/build.log"; say "FAILED: the build (log: $out/build.log)"; exit 1; }
file -L "$src/$program" | grep -q 'ARM, EABI5' || { say "FAILED: no ARM program $program"; exit 1; }

# ---- a play ---------------------------------------------------------------------
state=$out/buttons
. "$(dirname "$0")/../../../tools/game-watch.sh"
lit_least=$((640 * 480 * 2 / 100))
set_buttons "$state" 0
[ "${PORTING_SCALED:-0}" != 1 ] || display=console
base=any-size scale= hide=
[ "$display" != console ] || base=console scale=1
# scaled, a picture is judged as the Debian games' are (tools/arm-games.sh): 2% of the
# console's 320x240 16-bit display lit
[ "${PORTING_SCALED:-0}" != 1 ] || hide=1 lit_least=$((320 * 240 * 2 * 2 / 100))
libs=${LD_LIBRARY_PATH:-} cpu_args=()
if [ "${GAME_CPU_PROFILE:-0}" = 1 ]; then
  unstripped=$(realpath -m "${ARM_BUILD_DIR:-$top/build-arm}/libSDL-1.2.so.0")
  [ -e "$unstripped" ] || { say "FAILED: GAME_CPU_PROFILE=1: no unstripped $unstripped (build the console preset)"; exit 1; }
  mkdir -p "$out/unstripped"
  ln -s "$unstripped" "$out/unstripped/libSDL-1.2.so.0"
  libs=$out/unstripped${libs:+:$libs} cpu_args=(--cpu-profile)
fi
printf '{"base": "%s", "gpio": {"state_file": "%s"}}\n' "$base" "$state" > "$out/profile.json"
problems=()
say "playing (SDL_GPIO_KEYMAP=$map${scale:+ SDL_FBSCALE=1}): consolesim -- $program"
# exec: the background job is the launcher itself, so that the trap below ends
# the game and not only a subshell around it
(cd "$src" && HOME=$out CONSOLE_SDK=$sdk SDL_GPIO_KEYMAP=$map SDL_FBSCALE=$scale SDL_FBHIDECURSOR=$hide \
   LD_LIBRARY_PATH=$libs exec "$launcher" --profile "$out/profile.json" --out "$out/sim" "${cpu_args[@]}" \
   -- "./$program" > "$out/output.txt" 2>&1) &
pid=$!
trap 'kill "$pid" 2> /dev/null || true' EXIT
fb=$out/sim/fbmem.bin
title=$out/title.raw
if wait_until 300 lit "$fb"; then
  if [ "${press%~sound}" = "$press" ]; then settled_picture "$fb" "$title" "$out/prev.raw"; else cp "$fb" "$title"; fi
  say "a picture: $(lit_bytes "$title") bytes of video memory lit"
else
  problems+=("no picture within 300 s")
fi
if running "$pid" && [ -f "$title" ] && [ "${press%~sound}" != "$press" ]; then
  bound=$((SECONDS + 300))
  while running "$pid" && ! sounding "$out/sim/audio.raw" && [ "$SECONDS" -lt "$bound" ]; do
    set_buttons "$state" "${press%~sound}"
    wait_until 2 sounding "$out/sim/audio.raw" || true
    set_buttons "$state" 0
    wait_until 1 sounding "$out/sim/audio.raw" || true
  done
  if sounding "$out/sim/audio.raw"; then say "a sound followed the presses ($what)"
  else problems+=("no sound followed the presses within 300 s ($what)"); fi
elif running "$pid" && [ -f "$title" ]; then
  set_buttons "$state" "$press"
  if wait_until 120 differs "$title" "$fb"; then say "the picture followed the press ($what)"
  else problems+=("the picture did not follow the press ($what)"); fi
  sleep 1
  set_buttons "$state" 0
fi
running "$pid" || problems+=("ended before its quit button was pressed")
bound=$((SECONDS + 240))
while running "$pid" && [ "$SECONDS" -lt "$bound" ]; do
  for q in $quit; do
    set_buttons "$state" "$q"
    wait_until 10 exited "$pid" || true
    set_buttons "$state" 0
    wait_until 5 exited "$pid" || true
  done
done
status=0
if running "$pid"; then
  problems+=("did not end on its quit button within 240 s")
  kill -TERM "$pid" 2> /dev/null || true
fi
wait "$pid" || status=$?
trap - EXIT
if [ "$status" -gt 128 ]; then problems+=("exit status $status: ended by signal $((status - 128)) ($(kill -l "$((status - 128))"))")
elif [ "$status" != 0 ]; then problems+=("exit status $status"); fi
terminal_given_back "$out/sim/session.json" \
  || problems+=("the terminal was not given back (see $out/sim/session.json)")
if [ "$display" = console ]; then
  tr -d ' \n' < "$out/sim/framebuffer.json" 2> /dev/null | grep -q '"xres":320,.*"yres":240,' \
    || problems+=("not shown on the console's 320x240 display (see $out/sim/framebuffer.json)")
fi
if sounding "$out/sim/audio.wav"; then say "sound: $(( $(stat -c %s "$out/sim/audio.wav") / 1024 )) KB in audio.wav"
else problems+=("played no sound"); fi
if [ ${#problems[@]} -eq 0 ]; then
  say "passed: built with $system, a picture${scale:+ scaled to 320x240}, the press followed, sound, exit 0, the terminal given back"
  exit 0
fi
sed 's/^/  | /' "$out/output.txt" | tail -n 20
for p in "${problems[@]}"; do say "FAILED: $p"; done
exit 1
