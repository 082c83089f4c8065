#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Checks of the console's SDK as a game developer receives it; each is a
# CTest test of the console build (tests/sdk/CMakeLists.txt).
#
#   sdk-checks.sh contents SDK          what it holds: ARM EABI5 soft-float, libSDL
#                                       needs only the C library, its size beside Debian's;
#                                       our licences beside the other libraries'
#   sdk-checks.sh links SDK             every library and program links only the SDK's
#                                       SDL and resolves from lib/ alone (and the check
#                                       refuses a library that links another SDL)
#   sdk-checks.sh bounce SDK OUT        examples/bounce built with sdl-config alone, run
#                                       on the simulated console under qemu-user
#   sdk-checks.sh copied SDK OUT        a copy's sdl-config and pkg-config name the copy
#   sdk-checks.sh sizes SDK             the stripped size of every library (figures)
#   sdk-checks.sh sysroot SDK OUT       a program with <SDL/SDL.h>, the add-ons, zlib,
#                                       libpng and Vorbis built with --sysroot alone takes
#                                       every header and library from the SDK (the
#                                       compiler's and linker's record of what they
#                                       opened), and a build that reaches the PC's own
#                                       /usr/include is caught
#   sdk-checks.sh small SDK OUT         tests/sdk/small built three ways (environment-setup
#                                       and make, the CMake toolchain file, pkg-config),
#                                       each run on the simulated console
#   sdk-checks.sh moved SDK OUT         the same, on a copy of the SDK moved elsewhere and
#                                       on the build's archive unpacked into an empty folder
#                                       (SDK_ARCHIVE_DIR, default the SDK's parent), whose
#                                       MANIFEST must hold
#   sdk-checks.sh files SDK OUT         consolesim runs ARM programs with no options: the
#                                       SDK's own from its tree, and one that lists a
#                                       folder on the PC's disk (readdir, readdir_r,
#                                       scandir) and stat()s a file under qemu's root
#   sdk-checks.sh profile SDK OUT       consolesim --cpu-profile over bounce built with the
#                                       SDK names the stripped SDL's and C library's own
#                                       functions through the sysroot's debug files, and
#                                       its cycles add up to session.json's
#
# The simulated console's launcher is CONSOLESIM and the ARM interposer
# CONSOLESIM_PRELOAD (set by CTest); the ARM C library is SYSROOT
# (default /usr/arm-linux-gnueabi).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check=${1:?usage: sdk-checks.sh contents|links|bounce|copied|sizes|sysroot|small|moved|files|profile SDK [OUT]}
sdk=$(realpath "${2:?the SDK folder}")
out=${3:+$(realpath -m "$3")}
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
           include/SDL/SDL_rotozoom.h include/SDL/SDL_framerate.h include/SDL/SDL_net.h \
           share/man/man1/sdl-config.1 share/man/man1/startup-test.1 share/man/man7/environment-setup.7; do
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
  # The budget is 67% of it: 60% until the scaled modes' scaler came in
  # (8 KB, with the relro page it pushes over), 61% until the checks of
  # SDL_BuildAudioCVT and SDL_LoadWAV_RW on what files hand them came in
  # (1.2 KB, with the page it pushes over), 62% until the scaler's passes for
  # every ratio (16 KB, for frames 4 to 20 times as fast) and the blit rows
  # for 8-bit and 24-bit pictures came in. The bytes are compared, not a
  # rounded ratio.
  local debian_size=397128 budget_percent=67 ours ratio
  ours=$(stat -L -c %s "$sdk/lib/libSDL-1.2.so.0")
  ratio=$(awk -v a="$ours" -v b="$debian_size" 'BEGIN { printf "%.4f", a / b }')
  printf 'stripped libSDL-1.2.so.0: ours %d bytes, Debian armel %d bytes, ratio %s (budget: under 0.%d)\n' \
    "$ours" "$debian_size" "$ratio" "$budget_percent"
  expect "libSDL-1.2.so.0 under $budget_percent% of Debian's" \
    test $((ours * 100)) -lt $((debian_size * budget_percent))
  licences
}

# Our own licences beside every other library's: share/doc/consolesdl/copyright
# in Debian's machine-readable format with the texts it names, and our rows in
# LIBRARIES.md.
licences() {
  local doc=$sdk/share/doc copyright=$sdk/share/doc/consolesdl/copyright
  expect "share/doc/consolesdl/copyright is in Debian's machine-readable format" \
    grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$copyright"
  expect "it gives libSDL LGPL-2.1-or-later" \
    sh -c "sed -n '/^Files: lib\/libSDL-1.2.so/,/^License:/p' '$copyright' | grep -q '^License: LGPL-2.1-or-later'"
  expect "it gives the button header zlib" \
    sh -c "sed -n '/^Files:.*SDL_console_buttons.h/,/^License:/p' '$copyright' | grep -q '^License: Zlib'"
  expect "it holds both licences' paragraphs" \
    sh -c "grep -qx 'License: LGPL-2.1-or-later' '$copyright' && grep -qx 'License: Zlib' '$copyright'"
  expect "the licence texts lie beside it" \
    sh -c "grep -q 'GNU LESSER GENERAL PUBLIC LICENSE' '$doc/consolesdl/LGPL-2.1-or-later.txt' \
           && grep -q 'This notice may not be removed' '$doc/consolesdl/Zlib.txt'"
  expect "LIBRARIES.md gives libSDL LGPL-2.1-or-later" \
    grep -q '^| libSDL-1.2.so.0.*| LGPL-2.1-or-later (share/doc/consolesdl/copyright) |$' "$doc/LIBRARIES.md"
  expect "LIBRARIES.md has our own row, zlib" \
    grep -q '| consolesdl (this SDK.s own) | [^|]* | zlib (share/doc/consolesdl/copyright) |$' "$doc/LIBRARIES.md"
  expect "SDL 1.2's own copyright file is share/doc/libsdl1.2/copyright" \
    grep -q 'Sam Lantinga' "$doc/libsdl1.2/copyright"
}

# Every ELF file of a tree links no SDL but the tree's own, and needs nothing
# beyond the tree's lib/ and the console's C library: each NEEDED is resolved
# by the ARM dynamic loader itself, with only lib/ on the path.
links_only_the_trees_sdl() { # links_only_the_trees_sdl TREE
  local tree=$1 f line name path bad=0
  for f in "$tree"/lib/*.so* "$tree"/bin/*; do
    [ -f "$f" ] && [ ! -L "$f" ] && head -c 4 "$f" | grep -q 'ELF' || continue
    # A program may find lib/ beside its bin/ ($ORIGIN/../lib); no other
    # built-in library path, which would name the folder the tree was made in.
    local runpath
    runpath=$(readelf -d "$f" | sed -n 's/.*(\(RPATH\|RUNPATH\)).*\[\(.*\)\]/\2/p')
    if [ -n "$runpath" ] && [ "$runpath" != '$ORIGIN/../lib' ]; then
      echo "  $(basename "$f") has a built-in library path: $runpath"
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

# ---- the porting kit ---------------------------------------------------------
# Every file a build opened, from the compiler's dependency file (-MD) and the
# linker's trace (-t), that lies outside the SDK and the cross compiler's own
# tree (/usr/lib/gcc-cross/arm-linux-gnueabi, /usr/arm-linux-gnueabi: its
# start files, libgcc and its C library headers).
foreign_files() { # foreign_files SDK DEPFILE LINKTRACE (the build's own files lie beside DEPFILE)
  local tree here
  tree=$(realpath "$1")
  here=$(realpath "$(dirname "$2")")
  { sed -e 's/^[^:]*://' -e 's/\\$//' "$2" | tr ' ' '\n'
    sed -n 's/^[^(]*(\(.*\))$/\1/p; /^[^(]*$/p' "$3" | sed 's/^-l[^ ]* (\(.*\))$/\1/'
  } | grep '^/' | sort -u | while read -r f; do
    f=$(realpath -m "$f")
    case "$f" in
      "$tree"/*|"$here"/*|/usr/lib/gcc-cross/arm-linux-gnueabi/*|/usr/arm-linux-gnueabi/*) ;;
      *) echo "$f" ;;
    esac
  done
}

sysroot_build() { # sysroot_build SDK OUT NAME [EXTRA_FLAGS...]: compile and link with --sysroot alone
  local tree=$1 dir=$2 name=$3
  shift 3
  cp "$top/tests/sdk/small/small.c" "$dir/$name.c"
  arm-linux-gnueabi-gcc -mfloat-abi=soft --sysroot="$tree/sysroot" -O2 -MD -MF "$dir/$name.d" "$@" \
    -c -o "$dir/$name.o" "$dir/$name.c" \
  && arm-linux-gnueabi-gcc -mfloat-abi=soft --sysroot="$tree/sysroot" -o "$dir/$name" "$dir/$name.o" -Wl,-t \
    -lSDL -lSDLmain -lSDL_image -lSDL_mixer -lz -lpng -lvorbisfile > "$dir/$name.trace" 2>&1
}

sysroot() {
  [ -n "$out" ] || { echo "sdk-checks.sh sysroot: no OUT folder" >&2; exit 2; }
  fresh_dir "$out"
  local f foreign
  for f in usr/include/SDL/SDL.h usr/include/stdio.h usr/include/zlib.h usr/include/png.h \
           usr/include/jpeglib.h usr/include/ogg/ogg.h usr/include/vorbis/vorbisfile.h \
           usr/include/freetype2/ft2build.h usr/lib/arm-linux-gnueabi/libc.so \
           usr/lib/arm-linux-gnueabi/libSDLmain.a lib/ld-linux.so.3; do
    expect "the sysroot has $f" test -e "$sdk/sysroot/$f"
  done
  for f in z png jpeg ogg vorbis vorbisfile freetype SDL SDL_image SDL_mixer SDL_ttf SDL_gfx SDL_net; do
    expect "the sysroot links -l$f" test -e "$sdk/sysroot/usr/lib/arm-linux-gnueabi/lib$f.so"
  done
  expect "a program with <SDL/SDL.h> and -lSDL -lSDLmain -lSDL_image -lSDL_mixer -lz -lpng -lvorbisfile builds with --sysroot alone" \
    sysroot_build "$sdk" "$out" small
  foreign=$(foreign_files "$sdk" "$out/small.d" "$out/small.trace")
  [ -z "$foreign" ] || echo "$foreign" | sed 's/^/  outside the SDK: /'
  expect "every header and library it opened is the SDK's or the cross compiler's own" test -z "$foreign"
  for f in /sysroot/usr/include/SDL/SDL.h /sysroot/usr/include/zlib.h /sysroot/usr/include/png.h \
           /sysroot/usr/include/vorbis/vorbisfile.h; do
    expect "it read $f" grep -q -- "$(realpath "$sdk")$f" "$out/small.d"
  done
  for f in libSDL.so libSDLmain.a libSDL_image.so libSDL_mixer.so libz.so libpng.so libvorbisfile.so; do
    expect "it linked $f from the SDK" grep -q -- "$(realpath "$sdk")/.*$f" "$out/small.trace"
  done
  expect "it carries no built-in library path" sh -c "! readelf -d '$out/small' | grep -qE 'RPATH|RUNPATH'"
  # The record catches a build that takes the PC's own zlib.h.
  sysroot_build "$sdk" "$out" with-pc-headers -I/usr/include || true
  expect "the check catches a header from the PC's /usr/include" \
    grep -q '^/usr/include/zlib.h$' <<< "$(foreign_files "$sdk" "$out/with-pc-headers.d" "$out/with-pc-headers.trace")"
}

# Runs an ARM program built against TREE on the simulated console; checks
# its last line and the green screen (RGB565 0x07e0).
run_small() { # run_small TREE PROGRAM HOW
  local tree=$1 prog=$2 how=$3 lines sim
  sim=$(dirname "$prog")/sim
  if [ ! -f "$prog" ]; then
    bad "$how: no program was built"
    return
  fi
  if readelf -d "$prog" | grep -qE 'RPATH|RUNPATH'; then
    bad "$how: the program carries a built-in library path: $(readelf -d "$prog" | grep -E 'RPATH|RUNPATH')"
  else
    ok "$how: the program carries no built-in library path"
  fi
  # one command: consolesim knows an ARM program and takes the SDK from CONSOLE_SDK
  lines=$(CONSOLE_SDK=$tree "${CONSOLESIM:?}" --out "$sim" -- "$prog" "$how" 2>&1) || true
  echo "$lines" | sed 's/^/  /'
  expect "$how: it runs on the simulated console" grep -q '^small: done$' <<< "$lines"
  expect "$how: it linked SDL_image, SDL_mixer, zlib, libpng and Vorbis" \
    grep -q "^small ($how): SDL_image 1\.2\.[0-9]*, SDL_mixer 1\.2\.[0-9]*, zlib 1\.[0-9.]*, libpng 1[0-9]*, vorbisfile 0" <<< "$lines"
  # the middle of the 320x240 screen (SDL's cursor may sit at the top left)
  expect "$how: the screen is green" \
    test "$(od -An -tx2 -j $((120 * 640 + 160 * 2)) -N2 "$sim/framebuffer.raw" 2> /dev/null | tr -d ' ')" = 07e0
}

# The small program three ways against TREE, in OUT.
small_three_ways() { # small_three_ways TREE OUT
  local tree=$1 dir=$2
  fresh_dir "$dir"
  cp "$top"/tests/sdk/small/{small.c,Makefile,CMakeLists.txt} "$dir/"
  # 1. The environment script and the program's own Makefile (sdl-config from PATH).
  mkdir -p "$dir/make"
  cp "$dir/small.c" "$dir/Makefile" "$dir/make/"
  expect "make: . environment-setup && make CC=\"\$CC\" builds it" \
    bash -c 'cd "$1" && . "$2/environment-setup" > setup.txt && make CC="$CC" > build.log 2>&1 || { cat build.log; false; }' \
    _ "$dir/make" "$tree"
  cat "$dir/make/setup.txt" 2> /dev/null | sed 's/^/  /'
  expect "make: environment-setup says what it set in two lines" test "$(wc -l < "$dir/make/setup.txt")" = 2
  run_small "$tree" "$dir/make/small" make
  # 2. CMake with the SDK's toolchain file, nothing else.
  expect "cmake: the toolchain file configures and builds it" \
    bash -c 'cmake -S "$1" -B "$1/cmake-build" -DCMAKE_TOOLCHAIN_FILE="$2/share/cmake/console-toolchain.cmake" \
               > "$1/cmake.log" 2>&1 && cmake --build "$1/cmake-build" >> "$1/cmake.log" 2>&1 || { cat "$1/cmake.log"; false; }' \
    _ "$dir" "$tree"
  expect "cmake: every library it found is in the SDK's sysroot" \
    bash -c '! grep -E "^(SDL|SDLMAIN|SDL_IMAGE|SDL_MIXER|SDL_TTF|SDL_NET|ZLIB|PNG)_(LIBRARY|INCLUDE_DIR)[A-Z_]*:" "$1/cmake-build/CMakeCache.txt" \
               | grep -v -e "-NOTFOUND" | grep -v "$(realpath "$2")/sysroot"' _ "$dir" "$tree"
  run_small "$tree" "$dir/cmake-build/small" cmake
  # 3. The SDK's pkg-config.
  mkdir -p "$dir/pkg-config"
  # shellcheck disable=SC2046
  expect "pkg-config: arm-linux-gnueabi-pkg-config gives the flags" \
    arm-linux-gnueabi-gcc -mfloat-abi=soft --sysroot="$tree/sysroot" -O2 -o "$dir/pkg-config/small" "$dir/small.c" \
      $("$tree/bin/arm-linux-gnueabi-pkg-config" --cflags --libs sdl SDL_image SDL_mixer zlib libpng vorbisfile)
  run_small "$tree" "$dir/pkg-config/small" pkg-config
}

small() {
  [ -n "$out" ] || { echo "sdk-checks.sh small: no OUT folder" >&2; exit 2; }
  small_three_ways "$sdk" "$out"
}

moved() {
  [ -n "$out" ] || { echo "sdk-checks.sh moved: no OUT folder" >&2; exit 2; }
  fresh_dir "$out"
  cp -a "$sdk" "$out/made-here"
  mv "$out/made-here" "$out/moved-sdk"
  small_three_ways "$out/moved-sdk" "$out/build"
  local named
  # The archive the build packed, unpacked into an empty folder.
  local archive
  archive=$(ls "${SDK_ARCHIVE_DIR:-$(dirname "$sdk")}"/console-sdk-*-armel.tar.xz 2> /dev/null | head -n 1)
  if expect "the build packed console-sdk-VERSION-armel.tar.xz" test -n "$archive"; then
    mkdir -p "$out/unpacked"
    expect "the archive unpacks into an empty folder" tar -C "$out/unpacked" -xJf "$archive"
    local tree
    tree=$(ls -d "$out"/unpacked/console-sdk-* | head -n 1)
    expect "its MANIFEST lists every file with its size and SHA-256" \
      bash -c 'cd "$1" && test "$(grep -v "^#" MANIFEST | wc -l)" = "$(find . -mindepth 1 \( -type f -o -type l \) ! -name MANIFEST | wc -l)" \
                && grep -v "^#" MANIFEST | awk -F "\t" "\$2 != \"link\" { print \$3 \"  \" \$1 }" | sha256sum --quiet -c -' _ "$tree"
    small_three_ways "$tree" "$out/from-archive"
  fi
  # Nothing the builds made or recorded (programs, CMake's cache, logs) names
  # the folder the SDK was made in.
  named=$(grep -rlF "$sdk" "$out/build" "$out/from-archive" 2> /dev/null || true)
  [ -z "$named" ] || echo "$named" | sed 's/^/  names the original: /'
  expect "nothing built with the moved SDK names where it was made" test -z "$named"
}

files() {
  [ -n "$out" ] || { echo "sdk-checks.sh files: no OUT folder" >&2; exit 2; }
  fresh_dir "$out"
  local lines fstype rooted=/usr/lib/arm-linux-gnueabi/libSDLmain.a i
  # The SDK's own program, the SDK found from where the program lies.
  lines=$(env -u CONSOLE_SDK "${CONSOLESIM:?}" --out "$out/bounce" -- "$sdk/bin/bounce" 3 2>&1) || true
  echo "$lines" | sed 's/^/  /'
  expect "consolesim -- SDK/bin/bounce runs it under qemu-user with the SDK, no options" \
    grep -q '^bounce: 3 frames$' <<< "$lines"
  # A folder that is no SDK is refused with what to do, and nothing runs.
  local status=0
  lines=$("$CONSOLESIM" --sdk "$out" --out "$out/refused" -- "$sdk/bin/bounce" 3 2>&1) || status=$?
  echo "$lines" | sed 's/^/  /'
  expect "--sdk naming no SDK: status 125 and the reason" \
    test "$status" = 125 -a -n "$(grep -- "--sdk $out is not a console SDK" <<< "$lines")"
  # A game's data folder on the PC's disk (ext4 gives 64-bit directory cookies).
  fstype=$(stat -f -c %T "$out")
  if [ "$fstype" = tmpfs ]; then
    echo "SKIPPED: $out is on a tmpfs; the folder check needs the PC's disk"
    exit 77
  fi
  mkdir -p "$out/data"
  for i in $(seq -w 1 40); do echo "$i" > "$out/data/level$i.dat"; done
  expect "files.c builds with --sysroot" arm-linux-gnueabi-gcc -mfloat-abi=soft --sysroot="$sdk/sysroot" -O2 \
    -Wall -Wextra -o "$out/files" "$top/tests/sdk/files/files.c"
  lines=$(CONSOLE_SDK=$sdk "$CONSOLESIM" --out "$out/sim" -- "$out/files" "$out/data" "$rooted" 2>&1) || true
  echo "$lines" | sed 's/^/  /'
  echo "  (the folder is on $fstype)"
  for i in "readdir 40" "readdir_r 40" "scandir 40 first level01.dat" "glob 40" \
           "stat $(stat -L -c %s "$sdk/sysroot$rooted")" "fopen ok"; do
    expect "an ARM program under qemu-user: $i" grep -qx "$i" <<< "$lines"
  done
}

# The console CPU model's profile of a program built with the SDK names the
# SDK's stripped libraries' own functions through the symbols its sysroot
# ships (usr/lib/debug/.build-id): SDL's and the C library's functions that
# their dynamic tables do not export, and its cycles are session.json's.
profile() {
  [ -n "$out" ] || { echo "sdk-checks.sh profile: no OUT folder" >&2; exit 2; }
  fresh_dir "$out"
  # shellcheck disable=SC2046
  expect "bounce builds with the SDK's sdl-config" arm-linux-gnueabi-gcc -O2 -o "$out/bounce" \
    "$top/examples/bounce/bounce.c" $("$sdk/bin/sdl-config" --cflags --libs)
  local sdl lines how
  sdl=$(basename "$(realpath "$sdk/lib/libSDL-1.2.so.0")")
  # what the stripped libraries export, by name: named without their symbols
  local exported=$out/exported
  for f in "$sdk/lib/$sdl" "$sdk/sysroot/lib/arm-linux-gnueabi/libc.so.6"; do
    arm-linux-gnueabi-readelf --dyn-syms -W "$f" | awk -v lib="$(basename "$f")" \
      '$4 == "FUNC" && $7 != "UND" { sub(/@.*/, "", $8); print $8 " (" lib ")" }'
  done | sort -u > "$exported"
  expect "the SDK ships the symbols of $sdl, libc.so.6 and libm.so.6 by build ID" bash -c '
    for f in "$1/lib/$2" "$1"/sysroot/lib/arm-linux-gnueabi/{libc,libm}.so.6; do
      id=$(readelf -n "$f" | awk "/Build ID:/ { print \$3 }")
      test -n "$id" -a -f "$1/sysroot/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug" || exit 1
    done' _ "$sdk" "$sdl"
  # the SDK found from CONSOLE_SDK (its sysroot is the program's root), and
  # the PC's ARM C library as the root with the SDK's lib/ on the library path
  for how in sdk library-path; do
    if [ "$how" = sdk ]; then
      lines=$(CONSOLE_SDK=$sdk "${CONSOLESIM:?}" --out "$out/$how" --cpu-profile -- "$out/bounce" 10 2>&1) || true
    else
      lines=$(LD_LIBRARY_PATH="$sdk/lib" "$CONSOLESIM" --out "$out/$how" --qemu qemu-arm --qemu-sysroot "$sysroot" \
        --preload "${CONSOLESIM_PRELOAD:?}" --cpu-profile -- "$out/bounce" 10 2>&1) || true
    fi
    echo "$lines" | sed 's/^/  /'
    local profile=$out/$how/cpu-profile.txt
    expect "$how: bounce runs 10 frames with --cpu-profile" grep -q '^bounce: 10 frames$' <<< "$lines"
    head -n 12 "$profile" 2> /dev/null | sed 's/^/  /'
    local named
    named=$(awk -v lib="($sdl)" '!/^#/ && $NF == lib && NF == 6 { print $5 " " $6 }' "$profile" 2> /dev/null \
              | sort -u | comm -23 - "$exported" | head -n 5 | tr '\n' ',')
    echo "  $sdl's functions it does not export, named: ${named:-none}"
    expect "$how: the profile names $sdl's own functions (FAST_FillWords, its fill's loop)" \
      grep -q " FAST_FillWords ($sdl)\$" "$profile"
    expect "$how: and others it does not export" test "$(tr -cd , <<< "$named" | wc -c)" -ge 2
    if [ "$how" = sdk ]; then
      named=$(awk '!/^#/ && $NF == "(libc.so.6)" && NF == 6 { print $5 " " $6 }' "$profile" | sort -u \
                | comm -23 - "$exported" | head -n 5 | tr '\n' ',')
      echo "  the C library's functions it does not export, named: ${named:-none}"
      expect "$how: the profile names the C library's own functions (from Debian's libc6-dbg)" test -n "$named"
    fi
    expect "$how: the profile's rows add up to session.json's cycles" test \
      "$(awk '!/^#/ { c += $2 } END { print c + 0 }' "$profile" 2> /dev/null)" = \
      "$(tr -d ' \n' < "$out/$how/session.json" | grep -o '"cpu":{[^{}]*"cycles":[0-9]*' | grep -o '[0-9]*$')"
  done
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
  contents|links|bounce|copied|sizes|sysroot|small|moved|files|profile) "$check" ;;
  *) echo "sdk-checks.sh: unknown check $check (contents, links, bounce, copied, sizes, sysroot, small, moved, files, profile)" >&2; exit 2 ;;
esac
exit $fail
