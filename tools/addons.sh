#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Puts the SDL 1.2 add-ons beside an installed console SDL, as a game
# developer's tree has them.  SDL_image, SDL_ttf, SDL_gfx and SDL_net are
# Debian's own builds: their binary and -dev packages are downloaded
# (apt-get download) and unpacked (dpkg-deb -x), never installed; they link
# libSDL-1.2.so.0 by its soname, so they run on ours unchanged.  SDL_mixer
# is built from Debian's source package against PREFIX/bin/sdl-config
# (Debian's binary pulls SDL 2 in through libmikmod), with our patches from
# tools/patches/.  Debian's SDL 1.2 packages themselves (libsdl1.2debian,
# libsdl1.2-dev) are never fetched.
#
#   tools/addons.sh --arm SDK         armel, into the SDK; the libraries the
#                                     add-ons need come from Debian's armel
#                                     packages too and are copied into
#                                     SDK/lib, which then needs nothing else
#   tools/addons.sh --pc PREFIX       installs the PC build (BUILD_DIR,
#                                     default build/) into PREFIX:
#                                     cmake --install, whose last step is
#                                     --pc-into PREFIX
#   tools/addons.sh --pc-into PREFIX  amd64, into a PC tree that holds
#                                     bin/sdl-config already; the add-ons'
#                                     own libraries (libtiff, libwebp,
#                                     FreeType...) are the machine's
#                                     (tools/setup.sh installs them)
#
# Downloads are kept in .deps/addon-debs/ARCH/, unpacked in
# .deps/addon-root/ARCH/ (the C library in ARCH-libc/, its debug files in
# ARCH-dbg/); SDL_mixer's build in ARM_BUILD_DIR/addons or
# BUILD_DIR/addons, so a second run only reinstalls.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
say() { printf '[addons] %s\n' "$*"; }
die() { printf '[addons] FAILED: %s\n' "$*" >&2; exit 1; }
usage="usage: tools/addons.sh --arm SDK | --pc PREFIX | --pc-into PREFIX"

mode=${1:-}
prefix=${2:-}
case "$mode" in
  --arm|--pc|--pc-into) [ -n "$prefix" ] || die "$usage" ;;
  *) die "$usage" ;;
esac
prefix=$(realpath -m "$prefix")
started=$SECONDS

if [ "$mode" = --pc ]; then
  # The PC build's own install carries the add-ons (cmake/addons.cmake).
  build=${BUILD_DIR:-$top/build}
  [ -f "$build/CMakeCache.txt" ] || die "no PC build in $build (run tools/build.sh first)"
  say "installing the PC build ($build) with the add-ons into $prefix"
  cmake --install "$build" --prefix "$prefix" || die "cmake --install $build --prefix $prefix failed (above)"
  exit 0
fi

triple=arm-linux-gnueabi
if [ "$mode" = --arm ]; then
  arch=armel multiarch=$triple
  cache=${ARM_BUILD_DIR:-$top/build-arm}/addons
else
  arch=amd64 multiarch=x86_64-linux-gnu
  cache=${BUILD_DIR:-$top/build}/addons
fi
mkdir -p "$cache" "$deps"
[ -x "$prefix/bin/sdl-config" ] \
  || die "no console SDL at $prefix (bin/sdl-config missing; tools/sdk.sh or cmake --install first)"

# ---- the packages ------------------------------------------------------------
# Debian's four add-ons, libraries and -dev packages (headers, pkg-config).
addon_packages=(libsdl-image1.2 libsdl-image1.2-dev libsdl-ttf2.0-0 libsdl-ttf2.0-dev
                libsdl-gfx1.2-5 libsdl-gfx1.2-dev libsdl-net1.2 libsdl-net1.2-dev)
# The console has only its C library: everything else the add-ons and
# SDL_mixer need comes from Debian's armel packages, with the -dev packages
# SDL_mixer's build needs.  libmodplug plays the modules: Debian's libmikmod3
# links SDL 2, which must never reach the console.  The list is checked
# below by following every library's NEEDED entries.
armel_runtime=(zlib1g libpng16-16 libjpeg62-turbo libogg0 libvorbis0a libvorbisfile3
               libmodplug1 libstdc++6 libgcc-s1 libfreetype6 libbrotli1
               libtiff6 libwebp7 libjbig0 libdeflate0 liblerc4 liblzma5 libzstd1)
armel_dev=(zlib1g-dev libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
           libmodplug-dev libfreetype-dev)
# The SDK's sysroot (tools/sdk-tree.sh) adds the console's C library with
# its development files, unpacked into a root of their own: its libc.so
# names /lib/... and works only under a compiler's --sysroot, never from -L
# as SDL_mixer's build below takes the other packages.
libc_packages=(libc6 libc6-dev linux-libc-dev)
if [ "$arch" = armel ]; then
  packages=("${addon_packages[@]}" "${armel_runtime[@]}" "${armel_dev[@]}")
else
  packages=("${addon_packages[@]}")
  libc_packages=()
fi
for p in "${packages[@]}" "${libc_packages[@]}"; do
  case "$p" in
    libsdl1.2debian*|libsdl1.2-dev*) die "refusing $p: Debian's SDL 1.2 packages are never used" ;;
  esac
done

debs=$deps/addon-debs/$arch
root=$deps/addon-root/$arch
deb_of() { # deb_of PACKAGE: the downloaded file, if any
  compgen -G "$debs/${1}_*_$arch.deb" | tail -n 1 || compgen -G "$debs/${1}_*_all.deb" | tail -n 1 || true
}
fetch() {
  local p missing=()
  for p in "${packages[@]}" "${libc_packages[@]}"; do [ -n "$(deb_of "$p")" ] || missing+=("$p:$arch"); done
  [ ${#missing[@]} -gt 0 ] || return 0
  if [ "$arch" != "$(dpkg --print-architecture)" ] \
     && ! grep -qx "$arch" <<< "$(dpkg --print-foreign-architectures)"; then
    say "adding the $arch architecture to apt's lists (for apt-get download only)"
    dpkg --add-architecture "$arch"
  fi
  if ! apt-cache policy "zlib1g:$arch" 2> /dev/null | grep -q 'Candidate: [0-9]'; then
    say "updating Debian's package lists ($arch)"
    apt-get -o DPkg::Lock::Timeout=900 update -q > "$cache/apt.log" 2>&1 \
      || die "apt-get update failed (see $cache/apt.log)"
  fi
  say "downloading ${#missing[@]} $arch packages from Debian's archive into $debs"
  mkdir -p "$debs"
  local dl
  dl=$(mktemp -d)
  chmod 755 "$dl"
  if ! (cd "$dl" && apt-get download -q "${missing[@]}") >> "$cache/apt.log" 2>&1; then
    rm -rf "$dl"
    die "apt-get download failed (see $cache/apt.log)"
  fi
  mv "$dl"/*.deb "$debs/"
  rm -rf "$dl"
}
unpack() { # unpack ROOT PACKAGE...
  local root=$1 files=() p
  shift
  for p in "$@"; do files+=("$(basename "$(deb_of "$p")")"); done
  if [ -f "$root/.packages" ] && [ "$(cat "$root/.packages")" = "${files[*]}" ]; then
    return
  fi
  say "unpacking them into $root"
  rm -rf "$root.new"
  mkdir -p "$root.new"
  for p in "${files[@]}"; do dpkg-deb -x "$debs/$p" "$root.new"; done
  # -dev links that point at absolute paths would leave the tree.
  find "$root.new" -type l -lname '/*' | while read -r l; do
    ln -sfn "$(realpath --relative-to="$(dirname "$l")" -m "$root.new$(readlink "$l")")" "$l"
  done
  echo "${files[*]}" > "$root.new/.packages"
  rm -rf "$root"
  mv "$root.new" "$root"
}
mkdir -p "$deps/addon-root"
exec 9> "$deps/addon-root/$arch.lock"
flock 9
fetch
unpack "$root" "${packages[@]}"
[ ${#libc_packages[@]} -eq 0 ] || unpack "$root-libc" "${libc_packages[@]}"
# The C library's symbols, for the console CPU model's profile: Debian's
# libc6-dbg of the libc6 unpacked above (the same build IDs), unpacked apart
# for tools/sdk-tree.sh. Without it the profile names only what the C
# library exports.
if [ "$arch" = armel ]; then
  libc_deb=$(basename "$(deb_of libc6)")
  dbg_deb=libc6-dbg_${libc_deb#libc6_}
  if [ ! -f "$debs/$dbg_deb" ]; then
    version=${libc_deb#libc6_}; version=${version%_"$arch".deb}; version=${version//%3a/:}
    say "downloading libc6-dbg $version ($arch) for the C library's symbols"
    dl=$(mktemp -d)
    chmod 755 "$dl"
    if (cd "$dl" && apt-get download -q "libc6-dbg:$arch=$version") >> "$cache/apt.log" 2>&1 \
       && [ -f "$dl/$dbg_deb" ]; then
      mv "$dl/$dbg_deb" "$debs/"
    else
      say "Debian's archive has no libc6-dbg $version ($arch) (see $cache/apt.log): the SDK ships no symbols of the C library"
    fi
    rm -rf "$dl"
  fi
  if [ -f "$debs/$dbg_deb" ] && [ "$(cat "$root-dbg/.packages" 2> /dev/null)" != "$dbg_deb" ]; then
    say "unpacking $dbg_deb into $root-dbg"
    rm -rf "$root-dbg.new"
    mkdir -p "$root-dbg.new"
    dpkg-deb -x "$debs/$dbg_deb" "$root-dbg.new"
    echo "$dbg_deb" > "$root-dbg.new/.packages"
    rm -rf "$root-dbg"
    mv "$root-dbg.new" "$root-dbg"
  fi
fi
flock -u 9
libdir=$root/usr/lib/$multiarch

# ---- SDL_mixer's Debian source package ---------------------------------------
mixer_src=$deps/addons/sdl-mixer1.2-1.2.12
if [ ! -f "$mixer_src/configure" ]; then
  say "fetching SDL_mixer's Debian source package (apt-get source sdl-mixer1.2)"
  mkdir -p "$deps/addons"
  ( cd "$deps/addons" && apt-get source -q sdl-mixer1.2 ) > "$cache/source.log" 2>&1 \
    || die "apt-get source sdl-mixer1.2 failed (see $cache/source.log)"
  [ -f "$mixer_src/configure" ] || die "no $mixer_src/configure after apt-get source"
fi

if [ "$mode" = --arm ]; then
  libdirs="$libdir $root/lib/$multiarch"
  export CC=$triple-gcc
  cflags="-Os -mfloat-abi=soft"
  cppflags="-I$root/usr/include -I$root/usr/include/$multiarch -I$root/usr/include/libmodplug"
  ldflags=""
  for d in $libdirs; do ldflags="$ldflags -L$d -Wl,-rpath-link,$d"; done
  export PKG_CONFIG_LIBDIR="$libdir/pkgconfig:$root/usr/share/pkgconfig"
  export PKG_CONFIG_SYSROOT_DIR=$root
  host_args=(--host=$triple --build="$(gcc -dumpmachine)")
else
  export CC=gcc
  cflags="-O2 -g"
  cppflags="-I/usr/include/libmodplug"
  ldflags=""
  host_args=()
fi
export SDL_CONFIG=$prefix/bin/sdl-config

# ---- SDL_mixer: Debian's source with our patches, its own configure ---------
# (Debian's libmodplug.pc leaves out the folder its header is in: the
# -I.../libmodplug above.)  The source is copied so that the shared
# download stays as Debian made it.
# libmodplug is not linked: SDL_mixer opens it when a game loads its first
# module (tools/patches/sdl-mixer1.2-modplug-on-first-use.patch), so that
# its tables, built in soft float as it loads, cost nothing at start-up.
# MODPLUG_CFLAGS and MODPLUG_LIBS stand in for what pkg-config would say.
export MODPLUG_CFLAGS='-DMODPLUG_DYNAMIC=\"libmodplug.so.1\"'
export MODPLUG_LIBS=-ldl
mixer_flags=(--disable-static --disable-sdltest
  --enable-music-wave --enable-music-ogg --disable-music-ogg-shared
  --disable-music-mod --enable-music-mod-modplug
  --enable-music-midi --enable-music-timidity-midi --disable-music-native-midi
  --disable-music-fluidsynth-midi --disable-music-mp3 --disable-music-flac
  --enable-music-cmd)
shopt -s nullglob
patches=("$top"/tools/patches/sdl-mixer1.2-*.patch)
shopt -u nullglob
mixer_copy=$cache/SDL_mixer-src
mixer_build=$cache/SDL_mixer
mixer_stage=$cache/stage
key="$mode|$CC|$cflags|$cppflags|$ldflags|$MODPLUG_CFLAGS|${mixer_flags[*]}|$(cat "$mixer_src/configure" "${patches[@]}" | sha1sum)"
if [ ! -f "$mixer_build/.configured" ] || [ "$(cat "$mixer_build/.configured")" != "$key" ]; then
  say "configuring SDL_mixer ($(basename "$mixer_src"), ${#patches[@]} patches of ours)"
  rm -rf "$mixer_build" "$mixer_copy" "$mixer_stage"
  cp -a "$mixer_src" "$mixer_copy"
  for p in "${patches[@]}"; do
    patch -d "$mixer_copy" -p1 --forward --quiet < "$p" > "$cache/patch.log" 2>&1 \
      || die "patch $(basename "$p") does not apply to $(basename "$mixer_src") (see $cache/patch.log)"
  done
  mkdir -p "$mixer_build"
  ( cd "$mixer_build" && CFLAGS="$cflags" CPPFLAGS="$cppflags" LDFLAGS="$ldflags" \
      "$mixer_copy/configure" "${host_args[@]}" --prefix="$mixer_stage" "${mixer_flags[@]}" ) \
    > "$cache/SDL_mixer-configure.log" 2>&1 \
    || die "SDL_mixer's configure failed (see $cache/SDL_mixer-configure.log)"
  echo "$key" > "$mixer_build/.configured"
fi
say "building SDL_mixer"
make -C "$mixer_build" -j"$(nproc)" > "$cache/SDL_mixer-build.log" 2>&1 \
  || die "SDL_mixer's build failed (see $cache/SDL_mixer-build.log)"
make -C "$mixer_build" install > "$cache/SDL_mixer-install.log" 2>&1 \
  || die "SDL_mixer's install failed (see $cache/SDL_mixer-install.log)"

# ---- into PREFIX ---------------------------------------------------------------
say "installing SDL_mixer and Debian's SDL_image, SDL_ttf, SDL_gfx, SDL_net ($arch) into $prefix"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include/SDL"
cp -P "$mixer_stage"/lib/libSDL_mixer*.so* "$prefix/lib/"
cp "$mixer_stage"/include/SDL/SDL_mixer.h "$prefix/include/SDL/"
cp -P "$libdir"/libSDL_{image,ttf,gfx,net}[-.]*so* "$prefix/lib/"
cp "$root"/usr/include/SDL/*.h "$prefix/include/SDL/"
# pkg-config files find their tree from where they lie, like sdl.pc.
relocatable_pc() {
  sed -e 's|^prefix=.*|prefix=${pcfiledir}/../..|' -e 's|^exec_prefix=.*|exec_prefix=${prefix}|' \
      -e 's|^libdir=.*|libdir=${exec_prefix}/lib|' -e 's|^includedir=.*|includedir=${prefix}/include|' \
      -e 's|^Libs: -L${libdir} |Libs: -L${libdir} -Wl,-rpath-link,${libdir} |' "$1" \
    > "$prefix/lib/pkgconfig/$(basename "$1")"
}
relocatable_pc "$mixer_stage/lib/pkgconfig/SDL_mixer.pc"
for pc in SDL_image SDL_ttf SDL_gfx SDL_net; do relocatable_pc "$libdir/pkgconfig/$pc.pc"; done
# Every add-on links the SDL of the tree, by its soname, and no other.
for f in "$prefix"/lib/libSDL_*.so*; do
  [ -L "$f" ] && continue
  for n in $(readelf -d "$f" | sed -n 's/.*Shared library: \[\(libSDL[^]]*\)\]/\1/p'); do
    [ -e "$prefix/lib/$n" ] || die "$(basename "$f") links $n, which is not the tree's SDL"
  done
done

if [ "$mode" = --arm ]; then
  # The libraries the add-ons need, beyond the console's C library, into
  # SDK/lib: those SDL_mixer opens itself (libmodplug, beside it, where it
  # looks first), then what NEEDED asks for until nothing is missing.
  for n in libmodplug.so.1; do
    src=
    for d in $libdirs; do [ -e "$d/$n" ] && { src=$d/$n; break; }; done
    [ -n "$src" ] || die "SDL_mixer opens $n, which no armel package here holds (add it to armel_runtime)"
    cp -L "$src" "$prefix/lib/$n"
    chmod 644 "$prefix/lib/$n"
  done
  c_libs=" libc.so.6 libm.so.6 libdl.so.2 libpthread.so.0 librt.so.1 ld-linux.so.3 "
  changed=1
  while [ "$changed" = 1 ]; do
    changed=0
    for f in "$prefix"/lib/*.so*; do
      [ -L "$f" ] && continue
      for n in $(readelf -d "$f" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p'); do
        [[ "$c_libs" == *" $n "* ]] && continue
        [ -e "$prefix/lib/$n" ] && continue
        src=
        for d in $libdirs; do [ -e "$d/$n" ] && { src=$d/$n; break; }; done
        [ -n "$src" ] || die "$(basename "$f") needs $n, which no armel package here holds (add it to armel_runtime)"
        cp -L "$src" "$prefix/lib/$n"
        chmod 644 "$prefix/lib/$n"
        changed=1
      done
    done
  done
  for f in "$prefix"/lib/libSDL_mixer*.so*; do
    [ -L "$f" ] || $triple-strip --strip-unneeded "$f"
  done
  # What the add-ons weigh in lib/ (each add-on's own library; lib/ whole).
  for n in libSDL_image-1.2.so.0 libSDL_mixer-1.2.so.0 libSDL_ttf-2.0.so.0 libSDL_gfx.so.15 libSDL_net-1.2.so.0; do
    say "$(printf '%-24s %8d bytes' "$n" "$(stat -L -c %s "$prefix/lib/$n")")"
  done
  say "$(printf '%-24s %8d bytes (%d files)' "lib/ in all" \
    "$(find "$prefix/lib" -maxdepth 1 -type f -name '*.so*' -printf '%s\n' | awk '{ s += $1 } END { print s }')" \
    "$(find "$prefix/lib" -maxdepth 1 -type f -name '*.so*' | wc -l)")"
fi
say "done in $(( SECONDS - started )) s: $prefix"
