#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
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
#   tools/arm-games.sh [SDK]              (default SDK_DIR, else console-sdk/)
#   tools/arm-games.sh --benchmark [SDK]  what the games' frames cost
#
# --benchmark runs each game the same way, shortly, under the console CPU
# model with its profile: the title, the press, GAMES_BENCH_SECONDS (default
# 3) of play, the quit; then prints one table: each game's frames, their p50
# and p95 milliseconds on the console's CPU beside the frame's budget, and
# the share of the run our SDL library (libSDL, the scaler FB_ScaleRect in
# it) took. It checks nothing but that each game ran and left its figures;
# no figure fails it.
#
# GAME_CPU_PROFILE=1 adds the console CPU model's profile of each run
# (consolesim --cpu-profile; SDL's functions named through the symbols the
# SDK ships); cpu-profile.txt and cpu.txt join the run's results.
#
# Needs the SDK (tools/sdk.sh), the ARM build's interposer (build-arm/) and
# the PC build's launcher (build/).  Leaves each game's run in
# build-arm/games/GAME/ (the game's output, session.json, audio.wav and
# screen.png, the picture as the game left it; with --benchmark in
# build-arm/games-benchmark/GAME/, with frames.csv and cpu-profile.txt).
# Prints "games SKIPPED: ..." and exits 77 (CTest's skip code for the tests
# games.debian and bench.games.debian) when Debian's archive cannot be
# reached: never a pass.
set -euo pipefail
bench=0
if [ "${1:-}" = --benchmark ]; then
  bench=1
  shift
fi
top=$(cd "$(dirname "$0")/.." && pwd)
sdk=$(realpath -m "${1:-${SDK_DIR:-$top/console-sdk}}")
arm=${ARM_BUILD_DIR:-$top/build-arm}
pc=${BUILD_DIR:-$top/build}
debs=$top/.deps/games
results=$arm/games
bench_seconds=${GAMES_BENCH_SECONDS:-3}
if [ "$bench" = 1 ]; then
  results=$arm/games-benchmark
  case $bench_seconds in ''|*[!0-9]*) echo "[games] FAILED: GAMES_BENCH_SECONDS must be whole seconds, got '$bench_seconds'" >&2; exit 2 ;; esac
fi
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

# The benchmark and GAME_CPU_PROFILE=1 profile each run on the console CPU
# model; the profile names our library's functions (the scaler among them)
# through the symbols the SDK ships beside its stripped libraries.
libs=$sdk/lib cpu_args=()
if [ "$bench" = 1 ] || [ "${GAME_CPU_PROFILE:-0}" = 1 ]; then
  cpu_args=(--cpu-profile)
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

  say "$g: starting (SDL_GPIO_KEYMAP=$map SDL_FBSCALE=1 SDL_FBHIDECURSOR=1${cpu_args:+ ${cpu_args[*]}})"
  HOME=$home LD_LIBRARY_PATH=$libs SDL_GPIO_KEYMAP=$map SDL_FBSCALE=1 SDL_FBHIDECURSOR=1 \
    "$launcher" --profile "$work/$g/profile.json" --out "$work/$g/out" "${cpu_args[@]}" \
    --qemu qemu-arm --qemu-sysroot "$root" --preload "$preload" -- "$root/$program" \
    > "$out/output.txt" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local fb=$work/$g/out/fbmem.bin

  local snap=$work/$g/title.raw
  if [ "$bench" = 1 ]; then
    # the benchmark: the title, the press, a few seconds of play
    if wait_until 300 lit "$fb"; then
      say "$g: title screen shown; the press, then ${bench_seconds} s of play"
      cp "$fb" "$snap"
      set_buttons "$state" "$press"
      wait_until 20 differs "$snap" "$fb" || true
      set_buttons "$state" 0
      sleep "$bench_seconds"
    else
      problems+=("no title screen within 300 s")
    fi
  elif wait_until 300 lit "$fb"; then
    # a moment for the title to settle: two equal pictures in a row
    settled_picture "$fb" "$snap" "$work/$g/prev.raw"
    say "$g: title screen shown, $(lit_bytes "$snap") bytes of video memory lit"
  else
    problems+=("no title screen within 300 s")
  fi

  if [ "$bench" = 0 ] && running "$pid" && [ -f "$snap" ]; then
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
  if [ "$bench" = 1 ]; then
    cp "$work/$g/out/"{frames.csv,cpu.txt,cpu-profile.txt} "$out/" 2> /dev/null || true
    bench_figures "$g" "$out" "$status" || problems+=("no figures (see $out/output.txt)")
    if [ ${#problems[@]} -gt 0 ]; then
      sed 's/^/[games]   | /' "$out/output.txt" | tail -20
      for p in "${problems[@]}"; do say "$g: FAILED: $p"; done
      failed=1
    fi
    return
  fi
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

# ---- the benchmark's figures ---------------------------------------------------
# One row of the table from a run's session.json ("cpu": the frames after
# the start-up, p50, p95, the budget) and cpu-profile.txt (cycles by
# function, "name (library)" or "[library]" where the library is stripped).
rows=()
bench_figures() {
  local g=$1 out=$2 status=$3
  local cpu frames p50 p95 budget
  cpu=$(tr -d ' \n' < "$out/session.json" 2> /dev/null | grep -o '"cpu":{.*' || true)
  frames=$(grep -o '"frames":[0-9]*,"instructions"' <<< "$cpu" | head -1 | grep -o '[0-9][0-9]*' || true)
  p50=$(grep -o '"p50":[0-9.]*' <<< "$cpu" | head -1 | cut -d: -f2 || true)
  p95=$(grep -o '"p95":[0-9.]*' <<< "$cpu" | head -1 | cut -d: -f2 || true)
  budget=$(grep -o '"budget_ms":[0-9.]*' <<< "$cpu" | head -1 | cut -d: -f2 || true)
  [ -n "$frames" ] && [ -n "$p50" ] && [ -n "$p95" ] && [ -n "$budget" ] && [ -s "$out/cpu-profile.txt" ] || return 1
  # cycles: the run's, libSDL's, the scaler's (where its symbol is named)
  local shares
  shares=$(awk '
    /^# [0-9]+ instructions, [0-9]+ cycles/ { total = $4 }
    /^#/ { next }
    /libSDL-1\.2\.so/ { sdl += $2 }
    # FB_ScaleRect, the rows it draws with and its passes (scale_*)
    /libSDL-1\.2\.so/ && ($5 ~ /^FB_Scale/ || $5 ~ /_GLOBAL__N_1[0-9]+scale_/) { scale += $2 }
    END {
      if (total <= 0) exit 1
      printf "%.1f %s\n", 100 * sdl / total, (scale > 0 ? sprintf("%.1f", 100 * scale / total) : "-")
    }' "$out/cpu-profile.txt") || return 1
  local ended=0
  [ "$status" = 0 ] || ended=$status
  rows+=("$g $frames $p50 $p95 $budget $shares $ended")
}

bench_table() {
  [ ${#rows[@]} -gt 0 ] || return 0
  echo
  echo "The games' frames on the console's CPU (the model's estimate; ${bench_seconds} s of play each, SDL_FBSCALE=1, caches off)"
  printf '%s\n' "${rows[@]}" | awk '
    BEGIN {
      printf "%-10s %7s %9s %9s %9s %11s %8s %13s\n", "game", "frames", "p50 ms", "p95 ms", "budget", "p95/budget", "libSDL", "scaler"
    }
    {
      printf "%-10s %7d %9.2f %9.2f %9.1f %10.2fx %7s%% %13s%s\n", $1, $2, $3, $4, $5, $4 / $5, $6,
             ($7 == "-" ? "(no symbol)" : $7 "%"), ($8 == 0 ? "" : "  (ended with status " $8 ")")
      if ($4 > $5) over = over " " $1
    }
    END {
      print "libSDL: the share of the whole run'"'"'s estimated cycles in our SDL library, the scaler included; scaler: FB_ScaleRect and its loops (FB_Scale*, scale_*)"
      if (over != "") print "over the budget at p95:" over
      else print "every game within the budget at p95"
    }'
}

for entry in "${games[@]}"; do
  IFS='|' read -r g packages program map press quit what wants_sound <<< "$entry"
  run_game "$g" "$packages" "$program" "$map" "$press" "$quit" "$what" "$wants_sound"
done
if [ "$bench" = 1 ]; then
  bench_table
  say "benchmark: ${#rows[@]} of ${#games[@]} games measured (runs in $results/; took $((SECONDS - started)) s)"
  exit $failed
fi
say "results: ${summary[*]} (in $results/; took $((SECONDS - started)) s)"
exit $failed
