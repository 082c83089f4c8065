#!/usr/bin/env bash
# Existing SDL 1.2 games from Debian's armel archive, unmodified, on the
# console's ARM build under qemu-user on the simulated console, with the
# add-ons they link taken from the SDK.  Each game is downloaded (apt-get
# download) and unpacked (dpkg-deb -x), never installed.  Every game reads
# only the keyboard, so the pad drives it through SDL_GPIO_KEYMAP, with the
# buttons given by the GPIO device's state file.  For each game the run
# checks that it starts and sets its mode, shows a non-blank title screen,
# plays sound (where it has any), that its picture follows a button press,
# and that a button mapped to its quit key ends it with status 0 and the
# terminal given back.
# No step waits for a fixed time: each waits for the state it needs, with a
# generous bound.
#
#   tools/arm-games.sh [SDK]      (default SDK_DIR, else console-sdk/)
#
# GAME_CPU_PROFILE=1 adds the console CPU model's profile of each run
# (consolesim --cpu-profile), with the ARM build's unstripped libSDL first on
# the library path so that SDL's functions show by name; cpu-profile.txt and
# cpu.txt join the run's results.
#
# Needs the SDK (tools/sdk.sh), the ARM build's interposer (build-arm/) and
# the PC build's launcher (build/).  Leaves each game's run in
# build-arm/games/GAME/ (the game's output, session.json, audio.wav and
# screen.png, the picture as the game left it).
# Prints "games SKIPPED: ..." and exits 77 (CTest's skip code for the test
# games.debian) when Debian's archive cannot be reached: never a pass.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
sdk=$(realpath -m "${1:-${SDK_DIR:-$top/console-sdk}}")
arm=${ARM_BUILD_DIR:-$top/build-arm}
pc=${BUILD_DIR:-$top/build}
debs=$top/.deps/games
results=$arm/games
say() { printf '[games] %s\n' "$*"; }
die() { printf '[games] FAILED: %s\n' "$*" >&2; exit 1; }
started=$SECONDS

launcher=$pc/sim/consolesim
preload=$arm/sim/libconsolesim.so
[ -x "$launcher" ] || die "no launcher $launcher (run tools/build.sh)"
[ -f "$preload" ] || die "no ARM interposer $preload (run tools/sdk.sh)"
for lib in libSDL-1.2.so.0 libSDL_mixer-1.2.so.0 libSDL_image-1.2.so.0; do
  [ -e "$sdk/lib/$lib" ] || die "the SDK $sdk has no lib/$lib (tools/sdk.sh builds it)"
done

# game | its packages | program | keymap | press word | quit word | what the press does | sound
# Buttons (SDL_console_buttons.h): 0 up, 2 left, 4 down, 6 right, 8 start, 9 select, 12 A, 13 B.
# sound: "sound" when the game plays any (xsoldier has none).
games=(
  "ltris|ltris:armel|usr/games/ltris|0=up,4=down,8=return,9=escape|0x10|0x200|down in the main menu moves the selection|sound"
  "gemdropx|gemdropx:armel|usr/games/gemdropx|2=left,6=right,8=space,9=escape,12=left ctrl|0x100|0x200|start leaves the title|sound"
  "pachi|pachi:armel pachi-data|usr/games/pachi|0=up,4=down,2=left,6=right,8=return,9=escape,12=space|0x10|0x200|down in the menu moves the selection|sound"
  "xsoldier|xsoldier:armel|usr/games/xsoldier|0=up,4=down,2=left,6=right,8=space,9=escape,13=q|0x100|0x2200|start leaves the title (its 37 sprites are XPM files)|silent"
)

# ---- the packages -------------------------------------------------------------
mkdir -p "$debs"
need=()
for entry in "${games[@]}"; do
  IFS='|' read -r g packages _ <<< "$entry"
  for p in $packages; do
    ls "$debs/${p%%:*}_"*.deb > /dev/null 2>&1 || need+=("$p")
  done
done
if [ ${#need[@]} -gt 0 ]; then
  if ! grep -qx armel <<< "$(dpkg --print-foreign-architectures)"; then
    say "adding the armel architecture to apt's lists (for apt-get download only)"
    dpkg --add-architecture armel
  fi
  if ! apt-cache policy ltris:armel 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    say "updating Debian's package lists (armel)"
    if ! apt-get -o DPkg::Lock::Timeout=900 update -q > "$debs/apt.log" 2>&1; then
      echo "games SKIPPED: Debian's archive cannot be reached (apt-get update failed, see $debs/apt.log)"
      exit 77
    fi
  fi
  say "downloading ${need[*]}"
  dl=$(mktemp -d)
  chmod 755 "$dl"
  if ! (cd "$dl" && apt-get download -q "${need[@]}") > "$debs/download.log" 2>&1; then
    rm -rf "$dl"
    echo "games SKIPPED: Debian's archive cannot be reached (apt-get download failed, see $debs/download.log)"
    exit 77
  fi
  mv "$dl"/*.deb "$debs/"
  rm -rf "$dl"
fi

# ---- one game -----------------------------------------------------------------
# Each game's tree lies on the PC's disk, beside the results (the ARM
# interposer lists its folders there, whatever the file system), and is
# qemu's -L prefix, so /usr/share/games/... and /var/games/... open there and
# never on the host; lib/ is the ARM C library's.
mkdir -p "$results"
work=$(mktemp -d "$results/.trees.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2> /dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

. "$(dirname "$0")/game-watch.sh"
# Pictures are judged on the framebuffer memory, every page of it (games
# that flip draw in turns): lit when at least 2% of the console's 320x240
# 16-bit screen is not zero.
lit_least=$((320 * 240 * 2 * 2 / 100))

# The profile names SDL's functions only from a library with its symbols:
# the ARM build's own, before the SDK's stripped one.
libs=$sdk/lib cpu_args=()
if [ "${GAME_CPU_PROFILE:-0}" = 1 ]; then
  [ -e "$arm/libSDL-1.2.so.0" ] || die "GAME_CPU_PROFILE=1: no unstripped $arm/libSDL-1.2.so.0 (build the console preset)"
  mkdir -p "$work/unstripped"
  ln -s "$(realpath "$arm/libSDL-1.2.so.0")" "$work/unstripped/libSDL-1.2.so.0"
  libs=$work/unstripped:$libs cpu_args=(--cpu-profile)
fi

summary=()
failed=0
run_game() {
  local g=$1 packages=$2 program=$3 map=$4 press=$5 quit=$6 what=$7 wants_sound=$8
  local out=$results/$g root=$work/$g/root home=$work/$g/home state=$work/$g/buttons
  local problems=()
  rm -rf "$out" && mkdir -p "$out" "$root" "$home"
  local p
  for p in $packages; do
    dpkg-deb -x "$(ls "$debs/${p%%:*}_"*.deb | head -1)" "$root"
  done
  ln -s /usr/arm-linux-gnueabi/lib "$root/lib"
  mkdir -p "$root/var/games"
  # High-score files the package leaves for its maintainer scripts to make.
  for blank in "$root/usr/share/games/$g/"*.hscr.blank; do
    [ -e "$blank" ] && cp "$blank" "$root/var/games/$(basename "$blank" .blank)"
  done
  set_buttons "$state" 0
  # The console's own 320x240 display: the games' larger modes are shown
  # scaled, without SDL's mouse cursor.
  printf '{"base": "%s", "gpio": {"state_file": "%s"}}\n' \
    console "$state" > "$work/$g/profile.json"

  say "$g: starting (SDL_GPIO_KEYMAP=$map SDL_FBSCALE=1 SDL_FBHIDECURSOR=1)"
  HOME=$home LD_LIBRARY_PATH=$libs SDL_GPIO_KEYMAP=$map SDL_FBSCALE=1 SDL_FBHIDECURSOR=1 \
    "$launcher" --profile "$work/$g/profile.json" --out "$work/$g/out" "${cpu_args[@]}" \
    --qemu qemu-arm --qemu-sysroot "$root" --preload "$preload" -- "$root/$program" \
    > "$out/output.txt" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local fb=$work/$g/out/fbmem.bin

  if wait_until 300 lit "$fb"; then
    # a moment for the title to settle: two equal pictures in a row
    local snap=$work/$g/title.raw
    settled_picture "$fb" "$snap" "$work/$g/prev.raw"
    say "$g: title screen shown, $(lit_bytes "$snap") bytes of video memory lit"
  else
    problems+=("no title screen within 300 s")
  fi

  local snap=$work/$g/title.raw
  if running "$pid" && [ -f "$snap" ]; then
    set_buttons "$state" "$press"
    if wait_until 120 differs "$snap" "$fb"; then
      say "$g: the picture changed after the press ($what)"
    else
      problems+=("the picture did not change after the press ($what)")
    fi
    sleep 1
    cp "$fb" "$out/after.raw"
    set_buttons "$state" 0
  fi

  # The quit key, pressed until the game ends (some games ask on a first
  # press, or go back a screen; the second press then quits).
  local bound=$((SECONDS + 240))
  while running "$pid" && [ "$SECONDS" -lt "$bound" ]; do
    set_buttons "$state" "$quit"
    wait_until 10 exited "$pid" || true
    set_buttons "$state" 0
    wait_until 5 exited "$pid" || true
  done
  local status=0
  if running "$pid"; then
    problems+=("did not end on its quit key within 240 s")
    kill -TERM "$pid" 2> /dev/null || true
  fi
  wait "$pid" || status=$?
  cp "$work/$g/out/"{session.json,screen.png,framebuffer.json} "$out/" 2> /dev/null || true
  cp "$work/$g/out/audio.wav" "$out/" 2> /dev/null || true
  cp "$work/$g/out/"{cpu-profile.txt,cpu.txt} "$out/" 2> /dev/null || true
  [ "$status" = 0 ] || problems+=("exit status $status")
  terminal_given_back "$out/session.json" || problems+=("the terminal was not given back (see $out/session.json)")
  if [ "$wants_sound" != sound ]; then
    say "$g: plays no sound (none expected)"
  elif sounding "$out/audio.wav"; then
    say "$g: played sound ($(( $(stat -c %s "$out/audio.wav") / 1024 )) KB in audio.wav)"
  else
    problems+=("played no sound")
  fi
  local mode
  mode=$(tr -d ' \n' 2> /dev/null < "$out/framebuffer.json" \
    | grep -oE '"(xres|yres|bits_per_pixel)":[0-9]+' | cut -d: -f2 | tr '\n' ' ' \
    | awk '{ printf "%sx%s, %s bits", $2, $3, $1 }' || true)
  if [ ${#problems[@]} -eq 0 ]; then
    say "$g: ok (last mode ${mode:-unknown}, exit 0, terminal given back)"
    summary+=("$g: ok")
  else
    sed 's/^/[games]   | /' "$out/output.txt" | tail -20
    for p in "${problems[@]}"; do say "$g: FAILED: $p"; done
    summary+=("$g: FAILED")
    failed=1
  fi
}

for entry in "${games[@]}"; do
  IFS='|' read -r g packages program map press quit what wants_sound <<< "$entry"
  run_game "$g" "$packages" "$program" "$map" "$press" "$quit" "$what" "$wants_sound"
done
say "results: ${summary[*]} (in $results/; took $((SECONDS - started)) s)"
exit $failed
