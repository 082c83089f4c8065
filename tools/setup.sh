#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Machine set-up for a fresh Debian 12 machine (run as root): installs what a
# purpose needs from Debian's archive and fetches SDL 1.2's Debian source
# package into .deps/ (reused on later runs).
#
#   tools/setup.sh [PURPOSE...]
#     run       the start-up test on the simulated console: the compilers,
#               CMake, the simulator's few libraries and scdoc (the manual
#               pages; tools/run.sh)
#     window    that and the live window's libraries (tools/run.sh --window)
#     pc, sanitize, console, system, fuzz
#               what that leg of the checks needs, and no more (tools/test.sh
#               LEG, tools/build.sh LEG)
#     test      every leg (the default; tools/test.sh all)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
[ $# -gt 0 ] || set -- test

say() { printf '[setup] %s\n' "$*"; }

run_packages=(
  build-essential cmake ninja-build pkg-config dpkg-dev
  libpng-dev libsndfile1-dev nlohmann-json3-dev libcli11-dev
  scdoc
)
window_packages=(
  libsdl2-dev libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libswresample-dev
)
# The PC suite (pc and sanitize legs): the test libraries, the add-ons'
# media codecs and their run-time libraries, the font, the window's X server.
pc_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  file binutils
  libjpeg-dev libogg-dev libvorbis-dev libmodplug-dev libfreetype-dev zlib1g-dev libwebp-dev
  libtiff6 libwebp7 libpng16-16 libjpeg62-turbo libfreetype6
  fonts-dejavu-core
  libx11-dev libxtst-dev xvfb xauth xdotool
  reuse man-db
)
# The console leg (which runs the PC build's tools too): the cross compilers, qemu-user.
console_packages=(gcc-arm-linux-gnueabi g++-arm-linux-gnueabi qemu-user)
# The system leg: the emulated board.
system_packages=(qemu-system-arm device-tree-compiler cpio kmod)
# The fuzz leg: clang's libFuzzer and sanitizer runtimes.
fuzz_packages=(clang libclang-rt-14-dev)
apt_packages=()
for purpose in "$@"; do
  case "$purpose" in
    run) apt_packages+=("${run_packages[@]}") ;;
    window) apt_packages+=("${run_packages[@]}" "${window_packages[@]}") ;;
    pc|sanitize) apt_packages+=("${run_packages[@]}" "${window_packages[@]}" "${pc_packages[@]}") ;;
    console) apt_packages+=("${run_packages[@]}" "${window_packages[@]}" "${pc_packages[@]}"
                            "${console_packages[@]}") ;;
    system) apt_packages+=("${run_packages[@]}" "${window_packages[@]}" "${pc_packages[@]}"
                           "${console_packages[@]}" "${system_packages[@]}") ;;
    fuzz) apt_packages+=("${run_packages[@]}" "${fuzz_packages[@]}") ;;
    test) apt_packages+=("${run_packages[@]}" "${window_packages[@]}" "${pc_packages[@]}"
                         "${console_packages[@]}" "${system_packages[@]}" "${fuzz_packages[@]}") ;;
    *) echo "setup.sh: unknown purpose $purpose (known: run, window, pc, sanitize, console, system, fuzz, test)" >&2
       exit 2 ;;
  esac
done
mapfile -t apt_packages < <(printf '%s\n' "${apt_packages[@]}" | awk '!seen[$0]++')
stamp="$deps/.apt-done-$(IFS=-; echo "$*")"

need_apt=0
for p in "${apt_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || { need_apt=1; break; }
done

ensure_deb_src() {
  # apt-get source needs deb-src entries; derive them from the machine's own
  # deb entries rather than naming any mirror here.
  if grep -rqsE '^(deb-src|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    return
  fi
  say "no deb-src entries: deriving them from the existing apt sources"
  local out=/etc/apt/sources.list.d/consolesdl-deb-src.sources
  : > "$out"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$f" != "$out" ] || continue
    grep -q 'debian' "$f" || continue
    sed -E 's/^Types:.*$/Types: deb-src/' "$f" >> "$out"
    echo >> "$out"
  done
  if [ -f /etc/apt/sources.list ]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -E 's/^deb /deb-src /' \
      > /etc/apt/sources.list.d/consolesdl-deb-src.list || true
  fi
  need_apt=1
  rm -f "$stamp"
}

ensure_deb_src
if [ "$need_apt" = 1 ] || [ ! -f "$stamp" ]; then
  say "installing Debian packages: ${apt_packages[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get -o DPkg::Lock::Timeout=900 update -q
  apt-get -o DPkg::Lock::Timeout=900 install -y -q --no-install-recommends "${apt_packages[@]}"
  mkdir -p "$deps" && touch "$stamp"
else
  say "Debian packages already installed"
fi

mkdir -p "$deps"
sdl_dir=$(ls -d "$deps"/libsdl1.2-1.2.15* 2>/dev/null | head -n 1 || true)
if [ -n "$sdl_dir" ] && [ -f "$sdl_dir/include/SDL.h" ]; then
  say "SDL 1.2 source already unpacked: $sdl_dir"
else
  say "fetching SDL 1.2's Debian source package (apt-get source libsdl1.2)"
  ( cd "$deps" && apt-get source -q libsdl1.2 )
  sdl_dir=$(ls -d "$deps"/libsdl1.2-1.2.15* | head -n 1)
fi
ln -sfn "$(basename "$sdl_dir")" "$deps/SDL-1.2"
say "SDL 1.2 source with Debian's patches: $deps/SDL-1.2"

# The checks' CPU cost model (sim/cpu/) is a QEMU plugin: it builds against
# the plugin header of the QEMU that runs the ARM programs, taken from the
# original tarball of Debian's QEMU source package (only that one file is
# unpacked; the tarball stays for later runs).
want_qemu_header=0
for purpose in "$@"; do
  case "$purpose" in console|system|test) want_qemu_header=1 ;; esac
done
if [ "$want_qemu_header" = 1 ]; then
  qemu_header="$deps/qemu-plugin/include/qemu/qemu-plugin.h"
  if [ -f "$qemu_header" ]; then
    say "QEMU's plugin header already unpacked: $qemu_header"
  else
    qemu_orig=$(ls "$deps"/qemu_*.orig.tar.* 2>/dev/null | head -n 1 || true)
    if [ -z "$qemu_orig" ]; then
      say "fetching QEMU's Debian source package for its plugin header (apt-get source --download-only qemu, about 24 MB)"
      ( cd "$deps" && apt-get source -q --download-only qemu )
      qemu_orig=$(ls "$deps"/qemu_*.orig.tar.* | head -n 1)
    fi
    say "unpacking include/qemu/qemu-plugin.h from $(basename "$qemu_orig")"
    mkdir -p "$deps/qemu-plugin/include/qemu"
    tar --wildcards -xOf "$qemu_orig" '*/include/qemu/qemu-plugin.h' > "$qemu_header.tmp" \
      && [ -s "$qemu_header.tmp" ] \
      || { rm -f "$qemu_header.tmp"
           echo "setup.sh: no include/qemu/qemu-plugin.h in $qemu_orig; delete it and run again" >&2; exit 1; }
    mv "$qemu_header.tmp" "$qemu_header"
  fi
fi
