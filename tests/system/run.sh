#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The system test: the console's ARM build on a real Linux kernel.
#
# Boots Debian's own ARM kernel on an emulated ARM board (QEMU's "virt"
# machine) with a simple-framebuffer display, a USB sound device behind ALSA's
# OSS emulation and the serial line as terminal, and runs there, as children
# of the board's init: the device probe, startup-test and the tone example.
# It then reports what they printed, their exit status, the terminal's
# settings before and after, the picture read back from the board's memory
# and the recorded sound; and it compares the kernel's answers with the
# simulated console's.  Two boards: a 16-bit display, which shows the fill
# as it is, and a 32-bit one, which offers no 16-bit mode, so SDL shows the
# program's 16-bit screen converted to 32 bits.
#
# Usage: tests/system/run.sh [--allow-skip] [--no-setup]
#   --allow-skip  exit 0 (after a "system test SKIPPED" line) when the
#                 board cannot be had: packages or kernel cannot be
#                 downloaded, or QEMU cannot boot; otherwise that exits 77
#   --no-setup    do not run tools/setup.sh (build dependencies, SDL source)
#
# Needs root on Debian 12 (apt-get).  Downloads land in .deps/system/.  Its
# programs are targets of the builds (tests/system/CMakeLists.txt): alone, it
# configures and builds them through the presets (`cmake --build --preset
# system` for the board's, the pc preset for the checker, the probe and the
# simulated console) and works in the console build's tests/system/run/.  As
# the console build's test system.board, CTest names the folders instead:
# SYSTEM_GUEST_DIR (the board's programs), SYSTEM_HOST_DIR (the checker and
# the probe), CONSOLESIM and SYSTEM_BUILD_DIR (where it works).
set -euo pipefail

top=$(cd "$(dirname "$0")/../.." && pwd)
here=$top/tests/system
deps=$top/.deps/system

allow_skip=0
run_setup=1
for arg in "$@"; do
  case "$arg" in
    --allow-skip) allow_skip=1 ;;
    --no-setup) run_setup=0 ;;
    -h|--help) awk 'NR > 1 && /^# SPDX-/ { next } NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"; exit 0 ;;
    *) echo "system-test: unknown option '$arg' (see --help)" >&2; exit 2 ;;
  esac
done

say() { printf '[system] %s\n' "$*"; }
skip() {
  printf 'system test SKIPPED: %s\n' "$*"
  [ "$allow_skip" = 1 ] && exit 0
  exit 77
}
die() { printf '[system] FAILED: %s\n' "$*" >&2; exit 1; }

[ "$(id -u)" = 0 ] || die "run as root: packages are installed with apt-get"
started=$SECONDS

mkdir -p "$deps/debs"

# ---- packages ---------------------------------------------------------------

host_packages=(qemu-system-arm device-tree-compiler cpio kmod gzip
               g++ libpng-dev libsndfile1-dev)
if [ "$run_setup" = 1 ]; then
  "$top/tools/setup.sh" system || skip "tools/setup.sh could not install the build dependencies"
fi
missing=()
for p in "${host_packages[@]}"; do
  [[ "$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null)" == *"ok installed" ]] || missing+=("$p")
done
for arch in armhf armel; do
  grep -qx "$arch" <<< "$(dpkg --print-foreign-architectures)" || dpkg --add-architecture "$arch"
done
has_candidate() { grep -q 'Candidate: [0-9]' <<< "$(apt-cache policy "$1" 2>/dev/null)"; }
if [ ${#missing[@]} -gt 0 ] || ! has_candidate busybox-static:armel || ! has_candidate linux-image-armmp:armhf; then
  say "updating Debian's package lists (armhf, armel added)"
  DEBIAN_FRONTEND=noninteractive apt-get update -q > "$deps.apt.log" 2>&1 \
    || skip "apt-get update failed (see $deps.apt.log)"
fi
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" \
    >> "$deps.apt.log" 2>&1 || skip "cannot install ${missing[*]} (see $deps.apt.log)"
fi

# ---- the programs -----------------------------------------------------------

# preset_build PRESET: configures through the preset, prints the build folder.
preset_build() {
  local log
  log=$(mktemp)
  if ! (cd "$top" && cmake --preset "$1") > "$log" 2>&1; then
    cat "$log" >&2
    rm -f "$log"
    die "configuring the $1 preset failed (log above)"
  fi
  sed -n 's/^-- Build files have been written to: //p' "$log" | tail -n 1
  rm -f "$log"
}
if [ -n "${SYSTEM_GUEST_DIR:-}" ]; then
  guest=$SYSTEM_GUEST_DIR
  host=${SYSTEM_HOST_DIR:?SYSTEM_HOST_DIR: the tests/system folder of the PC build}
  consolesim=${CONSOLESIM:-}
  build=$(realpath -m "${SYSTEM_BUILD_DIR:?SYSTEM_BUILD_DIR: where the run works}")
else
  say "building the board's programs (cmake --preset console, cmake --build --preset system)"
  arm_build=$(preset_build console)
  (cd "$top" && cmake --build --preset system) || die "building the board's programs failed (above)"
  guest=$arm_build/tests/system
  say "building the checker, the probe and the simulated console (cmake --preset pc)"
  pc_build=$(preset_build pc)
  cmake --build "$pc_build" --target system-check system-probe consolesim \
    || die "building the checker, the probe or the simulated console failed (above)"
  host=$pc_build/tests/system
  consolesim=$pc_build/sim/consolesim
  build=$(realpath -m "${SYSTEM_BUILD_DIR:-$guest/run}")
fi
for f in "$guest/system-startup-test" "$guest/system-tone" "$guest/system-probe" \
         "$host/system-check" "$host/system-probe"; do
  [ -x "$f" ] || die "$f is missing (cmake --build --preset system; the pc preset's system-check and system-probe)"
done
out=$build/out
mkdir -p "$deps/debs" "$build" "$out"

# ---- the kernel and busybox from Debian's archive ----------------------------

fetch() {  # fetch PACKAGE GLOB: download PACKAGE once, print the .deb's path
  local deb
  deb=$(ls "$deps"/debs/$2 2>/dev/null | tail -n 1 || true)
  if [ -z "$deb" ]; then
    say "downloading $1 from Debian's archive" >&2
    ( cd "$deps/debs" && apt-get download -q "$1" ) >> "$deps.apt.log" 2>&1 \
      || skip "cannot download $1 (see $deps.apt.log)"
    deb=$(ls "$deps"/debs/$2 | tail -n 1)
  fi
  echo "$deb"
}
kernel_pkg=$(ls "$deps"/debs/linux-image-*-armmp_*_armhf.deb 2>/dev/null | tail -n 1 || true)
if [ -z "$kernel_pkg" ]; then
  kernel_name=$(apt-cache depends linux-image-armmp:armhf 2>/dev/null \
                | awk '/Depends: linux-image-[0-9]/ {print $2; exit}' | sed 's/:armhf$//')
  [ -n "$kernel_name" ] || skip "Debian's archive names no linux-image-*-armmp kernel (linux-image-armmp:armhf)"
  kernel_pkg=$(fetch "$kernel_name:armhf" "${kernel_name}_*_armhf.deb")
fi
busybox_pkg=$(fetch busybox-static:armel 'busybox-static_*_armel.deb')

kernel_dir=$deps/$(basename "$kernel_pkg" .deb)
if [ ! -f "$kernel_dir/.unpacked" ]; then
  say "unpacking $(basename "$kernel_pkg")"
  rm -rf "$kernel_dir"
  dpkg-deb -x "$kernel_pkg" "$kernel_dir"
  kver=$(ls "$kernel_dir/lib/modules")
  depmod -b "$kernel_dir" "$kver"
  touch "$kernel_dir/.unpacked"
fi
kver=$(ls "$kernel_dir/lib/modules")
vmlinuz=$kernel_dir/boot/vmlinuz-$kver
busybox_dir=$deps/$(basename "$busybox_pkg" .deb)
if [ ! -x "$busybox_dir/bin/busybox" ]; then
  rm -rf "$busybox_dir"
  dpkg-deb -x "$busybox_pkg" "$busybox_dir"
fi
say "kernel $kver, $(basename "$busybox_pkg" .deb)"

# ---- the initramfs ------------------------------------------------------------

say "building the initramfs"
root=$build/initramfs
rm -rf "$root"
mkdir -p "$root/bin" "$root/lib/modules/$kver"
cp "$busybox_dir/bin/busybox" "$root/bin/busybox"
cp "$here/init.sh" "$root/init"
chmod 755 "$root/init"
cp "$guest/system-startup-test" "$root/startup-test"
cp "$guest/system-tone" "$root/tone"
cp "$guest/system-probe" "$root/probe"
modules=(xhci-pci snd-usb-audio snd-pcm-oss)
for m in "${modules[@]}"; do
  modprobe -d "$kernel_dir" -S "$kver" --show-depends "$m" \
    || die "the kernel $kver has no module $m"
done | awk '$1 == "insmod" {print $2}' | sort -u | while read -r ko; do
  rel=${ko#"$kernel_dir"/}
  rel=${rel#./}
  mkdir -p "$root/$(dirname "$rel")"
  cp "$ko" "$root/$rel"
done
cp "$kernel_dir/lib/modules/$kver"/modules.{order,builtin,builtin.modinfo} "$root/lib/modules/$kver/"
depmod -b "$root" "$kver"
( cd "$root" && find . | LC_ALL=C sort | cpio -o -H newc --quiet | gzip -1 ) > "$build/initramfs.gz"

# ---- booting a board --------------------------------------------------------

machine=(qemu-system-arm -M virt,highmem=off -m 256 -smp 1 -nic none -display none
         -device qemu-xhci -device usb-audio,audiodev=snd0)
fb_address=0x4f000000
boot_limit=180     # seconds until the board's init speaks
session_limit=300  # seconds from then until it powers off

# boot BOARD_DIR DTB BYTES_OF_PICTURE: boots the board and answers its init;
# leaves serial.log, framebuffer.raw, sound.wav, qemu.log in BOARD_DIR.
# Returns 0 when the session ran to its end, 3 when the board did not boot,
# 1 when it stopped on the way.
boot() {
  local dir=$1 dtb=$2 fb_bytes=$3
  rm -f "$dir/monitor.in" "$dir/monitor.out"
  mkfifo "$dir/monitor.in" "$dir/monitor.out"
  coproc BOARD {
    exec "${machine[@]}" -audiodev "wav,id=snd0,path=$dir/sound.wav,out.frequency=48000,out.channels=2,out.format=s16" \
      -kernel "$vmlinuz" -initrd "$build/initramfs.gz" -dtb "$dtb" \
      -append "console=ttyAMA0 quiet vt.global_cursor_default=0" \
      -serial stdio -monitor "pipe:$dir/monitor" -no-reboot 2> "$dir/qemu.log"
  }
  local qemu_pid=$BOARD_PID from=${BOARD[0]} to=${BOARD[1]} monitor
  exec {monitor}<>"$dir/monitor.in"
  cat "$dir/monitor.out" > "$dir/monitor.log" &
  local monitor_reader=$!

  local line partial="" booted=0 done=0 rc deadline=$((SECONDS + boot_limit))
  : > "$dir/serial.log"
  while :; do
    if IFS= read -r -t 2 line <&"$from"; then
      line=$partial$line
      partial=""
    else
      rc=$?
      if [ "$rc" -gt 128 ]; then          # no whole line yet
        partial=$partial$line
        if [ "$SECONDS" -ge "$deadline" ]; then
          break
        fi
        continue
      fi
      [ -n "$partial$line" ] && printf '%s\n' "$partial$line" >> "$dir/serial.log"
      break                               # QEMU ended
    fi
    line=${line%$'\r'}
    printf '%s\n' "$line" >> "$dir/serial.log"
    case "$line" in
      "@@ BOOTED "*)
        booted=1
        deadline=$((SECONDS + session_limit))
        say "  booted: ${line#@@ BOOTED }" ;;
      "@@ RUN "*) say "  running ${line#@@ RUN }" ;;
      "@@ FB-READY")
        rm -f "$dir/framebuffer.raw"
        printf 'pmemsave %s %s "%s"\n' "$fb_address" "$fb_bytes" "$dir/framebuffer.raw" >&"$monitor"
        local waited=0
        while [ "$(stat -c %s "$dir/framebuffer.raw" 2>/dev/null || echo 0)" -lt "$fb_bytes" ] \
              && [ "$waited" -lt 100 ]; do
          sleep 0.1
          waited=$((waited + 1))
        done
        say "  picture read from the board's memory ($fb_bytes bytes at $fb_address)"
        printf 'read\n' >&"$to" ;;
      "@@ DONE")
        done=1 ;;
    esac
  done

  # Let QEMU finish the recording and power off; then make sure it is gone.
  local waited=0
  while kill -0 "$qemu_pid" 2>/dev/null && [ "$waited" -lt 100 ]; do
    [ "$waited" = 50 ] && printf 'quit\n' >&"$monitor"
    sleep 0.2
    waited=$((waited + 1))
  done
  if kill -0 "$qemu_pid" 2>/dev/null; then
    kill "$qemu_pid" 2>/dev/null || true
  fi
  wait "$qemu_pid" 2>/dev/null || true
  exec {monitor}>&-
  kill "$monitor_reader" 2>/dev/null || true
  wait "$monitor_reader" 2>/dev/null || true
  rm -f "$dir/monitor.in" "$dir/monitor.out"

  [ "$booted" = 1 ] || return 3
  [ "$done" = 1 ] || return 1
  return 0
}

# ---- reading the session --------------------------------------------------

passed=0
failed=0
check() {  # check DESCRIPTION CONDITION...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    printf '  ok      %s\n' "$what"
  else
    failed=$((failed + 1))
    printf '  FAILED  %s\n' "$what"
  fi
}

# The lines between "@@ RUN PROGRAM" and its "@@ EXIT", markers included.
run_block() { awk -v prog="$2" '
  $0 == "@@ RUN " prog || index($0, "@@ RUN " prog " ") == 1 { on = 1 }
  on { print }
  on && /^@@ EXIT / { exit }' "$1"; }
field() { sed -n "s/^@@ $2 //p" <<< "$1" | head -n 1; }
program_lines() { grep -v '^@@ ' <<< "$1" || true; }

report_run() {  # report_run LOG PROGRAM: prints the run; sets run_exit, run_stty_same
  local block
  block=$(run_block "$1" "$2")
  run_exit=$(field "$block" EXIT)
  local before after
  before=$(field "$block" STTY-BEFORE)
  after=$(field "$block" STTY-AFTER)
  run_stty_same=0
  [ -n "$before" ] && [ "$before" = "$after" ] && run_stty_same=1
  run_output=$(program_lines "$block")
  echo "  $2: exit status ${run_exit:-none}"
  sed 's/^/    | /' <<< "$run_output"
  echo "    terminal before: ${before:-none}"
  echo "    terminal after:  ${after:-none}  ($([ "$run_stty_same" = 1 ] && echo unchanged || echo CHANGED))"
}

# Lines of the probe's answers, "key: value".
probe_answers() { run_block "$1" /probe | grep -E '^[a-z]+\.[^ ]*: ' || true; }

compare_with_simulator() {  # compare_with_simulator BOARD_DIR PROFILE
  local dir=$1 profile=$2
  if [ -z "$consolesim" ] || [ ! -x "$consolesim" ]; then
    echo "  simulated console not built: comparison not made"
    return
  fi
  "$consolesim" --profile "$profile" --out "$dir/sim" -- "$host/system-probe" \
    > "$dir/probe.sim.txt" 2> "$dir/probe.sim.log" < /dev/null || true
  grep -E '^[a-z]+\.[^ ]*: ' "$dir/probe.sim.txt" > "$dir/probe.sim.answers" || true
  probe_answers "$dir/serial.log" > "$dir/probe.kernel.answers"
  local differences
  differences=$(awk -F': ' '
    NR == FNR { kernel[$1] = substr($0, length($1) + 3); order[++n] = $1; next }
    { sim[$1] = substr($0, length($1) + 3); if (!($1 in kernel)) order[++n] = $1 }
    END {
      for (i = 1; i <= n; i++) {
        k = order[i]
        if (!(k in sim)) printf "    %s\n      kernel:    %s\n      simulator: (not asked)\n", k, kernel[k]
        else if (!(k in kernel)) printf "    %s\n      kernel:    (not asked)\n      simulator: %s\n", k, sim[k]
        else if (kernel[k] != sim[k]) printf "    %s\n      kernel:    %s\n      simulator: %s\n", k, kernel[k], sim[k]
      }
    }' "$dir/probe.kernel.answers" "$dir/probe.sim.answers")
  local total
  total=$(wc -l < "$dir/probe.kernel.answers")
  if [ -z "$differences" ]; then
    echo "  simulator ($(basename "$profile")) answers as the kernel: all $total answers the same"
  else
    echo "  answers where the simulator ($(basename "$profile")) differs from the kernel ($(grep -c '^    [a-z]' <<< "$differences") of $total):"
    echo "$differences"
  fi
  echo "  (all answers: $dir/probe.kernel.answers, $dir/probe.sim.answers)"
}

# ---- the two boards ---------------------------------------------------------

say "dumping QEMU's description of the virt board"
"${machine[@]}" -machine dumpdtb="$build/board.dtb" -audiodev none,id=snd0 > "$build/dumpdtb.log" 2>&1 \
  || { cat "$build/dumpdtb.log"; skip "qemu-system-arm cannot start the virt board"; }
dtc -q -I dtb -O dts -o "$build/board.dts" "$build/board.dtb"

# name  bits  stride  expected startup-test exit  expected pixel
# The 32-bit display offers only its own mode: SDL then sets 320x240 at 32 bits
# and shows the program's 16-bit screen through a converting shadow, so the
# fill 0xAA00 (RGB565) arrives as 0x00A84000.
boards=("board-16bpp 16 640 0 0xAA00" "board-32bpp 32 1280 0 0x00A84000")
for entry in "${boards[@]}"; do
  read -r name bpp stride want_exit want_pixel <<< "$entry"
  dir=$out/$name
  rm -rf "$dir"
  mkdir -p "$dir"
  dtc -q -I dts -O dtb -i "$build" -o "$dir/board.dtb" "$here/$name.dts" \
    || die "compiling $here/$name.dts failed"
  say "booting $name (320x240, $bpp bits per pixel)"
  boot_started=$SECONDS
  status=0
  boot "$dir" "$dir/board.dtb" $((stride * 240)) || status=$?
  if [ "$status" = 3 ]; then
    tail -n 20 "$dir/serial.log" "$dir/qemu.log"
    skip "the emulated board did not boot within ${boot_limit}s (logs above, $dir)"
  fi
  say "$name: session took $((SECONDS - boot_started)) s"
  [ "$status" = 0 ] || echo "  the session stopped before its end (serial log: $dir/serial.log)"

  echo "== $name =="
  grep '^@@ DEVICE ' "$dir/serial.log" | sed 's/^@@ DEVICE /  device: /'

  report_run "$dir/serial.log" /startup-test
  check "startup-test starts" grep -qx 'PROGRAM STARTED' <<< "$run_output"
  check "startup-test exits with status $want_exit" test "${run_exit:-none}" = "$want_exit"
  if [ "$want_exit" = 2 ]; then
    check "startup-test says SDL_SET_VIDEO_FAILED" grep -qx 'SDL_SET_VIDEO_FAILED' <<< "$run_output"
  fi
  check "the terminal is as before startup-test" test "$run_stty_same" = 1
  if [ "$want_exit" = 0 ]; then
    check "the kernel's framebuffer holds 320x240 of $want_pixel" \
      "$host/system-check" picture "$dir/framebuffer.raw" 320 240 "$stride" "$bpp" \
      "$dir/framebuffer.png" "$want_pixel"
  else
    "$host/system-check" picture "$dir/framebuffer.raw" 320 240 "$stride" "$bpp" \
      "$dir/framebuffer.png" || true
  fi

  report_run "$dir/serial.log" /tone
  check "tone exits with status 0" test "${run_exit:-none}" = 0
  check "the terminal is as before tone" test "$run_stty_same" = 1
  check "the recording holds the tone played (440 Hz, 1000 ms, 0.3 of full scale)" \
    "$host/system-check" tone "$dir/sound.wav" 440 1000 0.3

  compare_with_simulator "$dir" "$here/$name.json"
done

say "done in $((SECONDS - started)) s; files in $out"
echo "system: $passed passed, $failed failed"
[ "$failed" = 0 ]
