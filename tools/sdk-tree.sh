#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Makes an SDK tree a porting kit (the console build runs it after
# tools/addons.sh --arm):
#   sysroot/             usr/include and usr/lib/arm-linux-gnueabi as Debian
#                        lays them out: Debian's armel C library development
#                        files, our SDL (with libSDLmain.a) and the add-ons,
#                        and the development files of zlib, libpng, libjpeg,
#                        Ogg, Vorbis and FreeType, from the armel packages
#                        tools/addons.sh unpacked (.deps/addon-root/armel);
#                        a library that lib/ holds too is a link into lib/
#   environment-setup    `. SDK/environment-setup` sets a shell up
#   share/cmake/console-toolchain.cmake, share/config.site,
#   share/aclocal/sdl.m4 (SDL's, from SDL's source),
#   bin/arm-linux-gnueabi-pkg-config, bin/arm-linux-gnueabi-sdl-config
#   sysroot/usr/lib/debug/.build-id/: the symbols of our SDL, SDL_mixer and
#                        the C library, by build ID (the libraries stay
#                        stripped)
#   share/doc/PACKAGE/copyright and share/doc/LIBRARIES.md: every shipped
#                        library with its package, version and licence (our
#                        own: share/doc/consolesdl/copyright, which the
#                        build installs)
# Everything finds the tree from where it lies, so the SDK can be copied.
#
#   tools/sdk-tree.sh SDK        (SDL_SOURCE: SDL's source, default .deps/SDL-1.2;
#                                ARM_BUILD_DIR: the console build, default build-arm)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
say() { printf '[sdk-tree] %s\n' "$*"; }
die() { printf '[sdk-tree] FAILED: %s\n' "$*" >&2; exit 1; }
[ $# -eq 1 ] || die "usage: tools/sdk-tree.sh SDK"
sdk=$(realpath "$1")
root=$top/.deps/addon-root/armel
libc_root=$root-libc
libc_dbg=$root-dbg
arm_build=${ARM_BUILD_DIR:-$top/build-arm}
sdlsrc=${SDL_SOURCE:-$top/.deps/SDL-1.2}
triple=arm-linux-gnueabi
[ -x "$sdk/bin/sdl-config" ] || die "no SDK at $sdk (bin/sdl-config missing; the console build makes it)"
for r in "$root" "$libc_root"; do
  [ -f "$r/.packages" ] || die "no unpacked armel packages in $r (tools/addons.sh --arm $sdk first)"
done
[ -f "$sdlsrc/sdl.m4" ] || die "no SDL source at $sdlsrc (sdl.m4 missing; tools/setup.sh fetches it)"
started=$SECONDS

# ---- the sysroot ---------------------------------------------------------------
sys=$sdk/sysroot
lib=$sys/usr/lib/$triple
say "making $sys from Debian's armel packages and the SDK's SDL"
rm -rf "$sys"
mkdir -p "$sys/usr" "$lib"
for r in "$libc_root" "$root"; do
  cp -a "$r/usr/include" "$sys/usr/"
  cp -a "$r/usr/lib/$triple/." "$lib/"
  [ ! -d "$r/lib" ] || cp -a "$r/lib" "$sys/"
  [ ! -d "$r/usr/share/pkgconfig" ] || { mkdir -p "$sys/usr/share" && cp -a "$r/usr/share/pkgconfig" "$sys/usr/share/"; }
done
# What only a running system needs: character set converters, audit modules.
rm -rf "$lib/gconv" "$lib/audit"
# Our SDL and SDL_mixer's headers beside Debian's add-ons' (the same files
# as include/SDL/).
cp "$sdk"/include/SDL/*.h "$sys/usr/include/SDL/"
# Every library of lib/ the sysroot lacks (our SDL, libSDLmain.a,
# SDL_mixer, with their development links) is a link into lib/.
for f in "$sdk"/lib/*; do
  n=$(basename "$f")
  [ -d "$f" ] || [ -e "$lib/$n" ] || [ -L "$lib/$n" ] || ln -s "../../../../lib/$n" "$lib/$n"
done
# A Debian library that lib/ holds as well (the add-ons and what they need)
# is a link into lib/, so the two never differ and the SDK holds it once.
while read -r f; do
  n=$(basename "$f")
  soname=$( (readelf -d "$f" 2> /dev/null || true) | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  for c in "$sdk/lib/$n" ${soname:+"$sdk/lib/$soname"}; do
    if [ -f "$c" ] && cmp -s "$f" "$c"; then
      ln -sfn "$(realpath --relative-to="$(dirname "$f")" "$c")" "$f"
      break
    fi
  done
done < <(find "$lib" "$sys/lib" -type f -name '*.so*')
# pkg-config files for our SDL and SDL_mixer as Debian lays them out (the
# add-ons' own are Debian's): paths inside the sysroot, which pkg-config's
# PKG_CONFIG_SYSROOT_DIR puts in front.
for pc in sdl SDL_mixer; do
  sed -e 's|^prefix=.*|prefix=/usr|' -e "s|^libdir=.*|libdir=\${prefix}/lib/$triple|" \
      -e 's| -Wl,-rpath-link,${libdir}||' -e 's| -I${includedir}$||' -e 's| -I${includedir} | |' \
      "$sdk/lib/pkgconfig/$pc.pc" > "$lib/pkgconfig/$pc.pc"
done
# ---- debug files ---------------------------------------------------------------
# The libraries stay stripped; their symbols lie in the sysroot as Debian's
# debug packages lay them out, usr/lib/debug/.build-id/xx/yyyy.debug by
# build ID, for the console CPU model's profile (consolesim --cpu-profile)
# and a debugger: our SDL's and SDL_mixer's from their unstripped builds,
# the C library's from Debian's libc6-dbg of the same build
# (tools/addons.sh). Symbols only: the C library's DWARF alone is 4 MB.
debug=$sys/usr/lib/debug/.build-id
build_id() { (readelf -n "$1" 2> /dev/null || true) | awk '/Build ID:/ { id = $3 } END { print id }'; }
declare -A unstripped=()
for f in "$arm_build"/libSDL-1.2.so.* "$arm_build"/addons/stage/lib/libSDL_mixer-1.2.so.*; do
  [ -f "$f" ] && [ ! -L "$f" ] || continue
  id=$(build_id "$f")
  [ -z "$id" ] || unstripped[$id]=$f
done
debug_files=0
while read -r f; do
  id=$(build_id "$f")
  [ -n "$id" ] || continue
  out=$debug/${id:0:2}/${id:2}.debug
  src=${unstripped[$id]:-$libc_dbg/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug}
  [ -f "$src" ] && [ ! -e "$out" ] || continue
  mkdir -p "$(dirname "$out")"
  # in two steps: the two options at once keep the code's bytes
  $triple-objcopy --only-keep-debug "$src" "$out.part" && $triple-objcopy --strip-debug "$out.part" "$out" \
    || die "cannot take the symbols of $src"
  rm -f "$out.part"
  chmod 644 "$out"
  debug_files=$((debug_files + 1))
done < <(find "$sdk/lib" "$sys/lib" "$lib" -type f -name '*.so*' | LC_ALL=C sort)
for n in libSDL-1.2.so.0 libc.so.6 libm.so.6; do
  f=$(find -L "$sdk/lib" "$sys/lib" -maxdepth 2 -name "$n" -print -quit)
  id=$([ -z "$f" ] || build_id "$f")
  if [ -n "$id" ] && [ -f "$debug/${id:0:2}/${id:2}.debug" ]; then
    say "$n: symbols in usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
  else
    say "$n: no symbols (its unstripped build or Debian's libc6-dbg is missing)"
  fi
done
say "$(printf '%d debug files, %s bytes' "$debug_files" \
  "$(find "$sys/usr/lib/debug" -type f -printf '%s\n' 2> /dev/null | awk '{ s += $1 } END { print s + 0 }')")"

# The dynamic loader's links point into the sysroot, never at the PC's /lib.
bad=$(find "$sys" -type l -lname '/*' | head -n 3)
[ -z "$bad" ] || die "links out of the sysroot: $bad"

# ---- the scripts and the toolchain file ----------------------------------------
mkdir -p "$sdk/share/cmake" "$sdk/share/aclocal"
cp "$top/cmake/sdk/environment-setup" "$sdk/environment-setup"
cp "$top/cmake/sdk/console-toolchain.cmake" "$sdk/share/cmake/"
cp "$top/cmake/sdk/config.site" "$sdk/share/config.site"
cp "$top/cmake/sdk/arm-linux-gnueabi-pkg-config" "$sdk/bin/"
ln -sfn sdl-config "$sdk/bin/arm-linux-gnueabi-sdl-config"
cp "$sdlsrc/sdl.m4" "$sdk/share/aclocal/sdl.m4"

# ---- licences --------------------------------------------------------------------
# Each Debian package's copyright file, and one table of every shipped library.
licence_of() {
  case "$1" in
    libc6|libc6-dev|libc6-dbg) echo "LGPL-2.1+ (GNU C Library)" ;;
    linux-libc-dev) echo "GPL-2 with the Linux syscall note (headers only)" ;;
    libsdl-image1.2*|libsdl-ttf2.0*|libsdl-gfx1.2*|libsdl-net1.2*) echo "zlib" ;;
    zlib1g*) echo "zlib" ;;
    libpng16-16|libpng-dev) echo "libpng" ;;
    libjpeg62-turbo*) echo "IJG, BSD-3-Clause, zlib" ;;
    libtiff6) echo "libtiff" ;;
    libwebp7) echo "BSD-3-Clause" ;;
    libjbig0) echo "GPL-2+" ;;
    libdeflate0) echo "MIT" ;;
    liblerc4) echo "Apache-2.0" ;;
    liblzma5) echo "public domain" ;;
    libzstd1) echo "BSD-3-Clause or GPL-2" ;;
    libogg*|libvorbis*) echo "BSD-3-Clause" ;;
    libmodplug*) echo "public domain" ;;
    libfreetype*) echo "FreeType (FTL) or GPL-2+" ;;
    libbrotli1) echo "MIT" ;;
    libstdc++6|libgcc-s1) echo "GPL-3+ with the GCC runtime library exception" ;;
    *) echo "see share/doc/$1/copyright" ;;
  esac
}
docs=$sdk/share/doc
mkdir -p "$docs"
# Our own licences: installed by the build (cmake --install) into
# share/doc/consolesdl; the version as the SDK's archive names it.
for f in copyright LGPL-2.1-or-later.txt Zlib.txt; do
  [ -f "$docs/consolesdl/$f" ] || die "no share/doc/consolesdl/$f in $sdk (cmake --install puts it there)"
done
our_version=$(git -C "$top" describe --tags --always --dirty 2> /dev/null || true)
[ -n "$our_version" ] || our_version=unknown
table=$docs/LIBRARIES.md
{
  echo "# The libraries in this SDK"
  echo
  echo "Every library in lib/ (what a game ships) and the sysroot's development files,"
  echo "with the Debian package it comes from, its version and its licence; each"
  echo "package's copyright file is share/doc/PACKAGE/copyright."
  echo
  echo "| Library | Package | Version | Licence |"
  echo "|---|---|---|---|"
  echo "| libSDL-1.2.so.0, libSDL.a, libSDLmain.a | the console's SDL (SDL 1.2.15's core, Debian's source package libsdl1.2, with the console's drivers) | $("$sdk/bin/sdl-config" --version) | LGPL-2.1-or-later (share/doc/consolesdl/copyright) |"
  echo "| lib/consolesim/, include/SDL/SDL_console_buttons.h, bin/startup-test and the examples, the SDK's scripts | consolesdl (this SDK's own) | $our_version | zlib (share/doc/consolesdl/copyright) |"
  mixer_version=$(sed -n 's/^Version: //p' "$sdk/lib/pkgconfig/SDL_mixer.pc")
  echo "| $(cd "$sdk/lib" && ls libSDL_mixer-*.so.? 2> /dev/null | tr '\n' ' ')| built here from Debian's source package sdl-mixer1.2 | $mixer_version | zlib; its Timidity: Artistic, GPL-2+ or LGPL-2.1+ |"
  for deb in $(cat "$libc_root/.packages" "$root/.packages"; [ "$debug_files" = 0 ] || cat "$libc_dbg/.packages" 2> /dev/null); do
    pkg=${deb%%_*}
    version=${deb#*_}; version=${version%_*}; version=${version//%3a/:}
    libs=$(dpkg-deb -c "$top/.deps/addon-debs/armel/$deb" | awk '{ print $6 }' \
             | sed -n 's|^\./\(usr/\)\{0,1\}lib/[^/]*/\(lib[^/]*\.so\.[0-9]*\)$|\2|p' | sort -u)
    if [ -n "$libs" ]; then
      libs=$(echo $libs | sed 's/ /, /g')
    else
      case "$pkg" in *-dev) libs="(development files)" ;; *-dbg) libs="(symbols, sysroot/usr/lib/debug)" ;; *) libs="-" ;; esac
    fi
    echo "| $libs | $pkg | $version | $(licence_of "$pkg") |"
    for r in "$libc_root" "$root" "$libc_dbg"; do
      if [ -f "$r/usr/share/doc/$pkg/copyright" ]; then
        mkdir -p "$docs/$pkg"
        cp -L "$r/usr/share/doc/$pkg/copyright" "$docs/$pkg/copyright"
      fi
    done
  done
} > "$table"
mkdir -p "$docs/libsdl1.2" "$docs/sdl-mixer1.2"
# SDL 1.2's own (Debian's) copyright file and licence, beside ours.
cp "$sdlsrc/COPYING" "$docs/libsdl1.2/COPYING"
[ ! -f "$sdlsrc/debian/copyright" ] || cp "$sdlsrc/debian/copyright" "$docs/libsdl1.2/copyright"
mixer_copyright=$(ls "$top"/.deps/addons/sdl-mixer1.2-*/debian/copyright 2> /dev/null | head -n 1 || true)
[ -z "$mixer_copyright" ] || cp "$mixer_copyright" "$docs/sdl-mixer1.2/copyright"
for p in "$docs"/*/; do [ -f "$p/copyright" ] || [ -f "$p/COPYING" ] || die "no copyright file for $(basename "$p")"; done

say "$(printf 'sysroot %s, the SDK %s in all (%d s)' "$(du -sh "$sys" | cut -f1)" "$(du -sh "$sdk" | cut -f1)" $(( SECONDS - started )))"
