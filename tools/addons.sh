#!/usr/bin/env bash
# Builds the SDL 1.2 add-ons against an installed console SDL, as a game
# developer's tree would have them: SDL_mixer from Debian's source package
# (its own autotools build), SDL_image, SDL_ttf, SDL_gfx and SDL_net from
# addons/ (CMake), each against PREFIX/bin/sdl-config alone.
#
#   tools/addons.sh --arm SDK     cross build (ARM soft-float) into the SDK;
#                                 the libraries they need come from Debian's
#                                 armel packages, unpacked into a sysroot of
#                                 our own and copied into SDK/lib
#   tools/addons.sh --pc PREFIX   the PC build (BUILD_DIR, default build/)
#                                 installed into PREFIX, add-ons beside it;
#                                 their libraries are the machine's own
#
# Build folders are kept (ARM_BUILD_DIR/addons or BUILD_DIR/addons), so a
# second run only reinstalls.  Needs tools/setup.sh's packages.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deps="$top/.deps"
say() { printf '[addons] %s\n' "$*"; }
die() { printf '[addons] FAILED: %s\n' "$*" >&2; exit 1; }

mode=${1:-}
prefix=${2:-}
case "$mode" in
  --arm|--pc) [ -n "$prefix" ] || die "usage: tools/addons.sh --arm SDK | --pc PREFIX" ;;
  *) die "usage: tools/addons.sh --arm SDK | --pc PREFIX" ;;
esac
prefix=$(realpath -m "$prefix")
started=$SECONDS

triple=arm-linux-gnueabi
if [ "$mode" = --arm ]; then
  cache=${ARM_BUILD_DIR:-$top/build-arm}/addons
else
  cache=${BUILD_DIR:-$top/build}/addons
fi
mkdir -p "$cache" "$deps"

# ---- SDL_mixer's Debian source package ---------------------------------------
mixer_src=$(ls -d "$deps"/addons/sdl-mixer1.2-1.2.12 2>/dev/null || true)
if [ -z "$mixer_src" ] || [ ! -f "$mixer_src/configure" ]; then
  say "fetching SDL_mixer's Debian source package (apt-get source sdl-mixer1.2)"
  mkdir -p "$deps/addons"
  ( cd "$deps/addons" && apt-get source -q sdl-mixer1.2 ) > "$cache/source.log" 2>&1 \
    || die "apt-get source sdl-mixer1.2 failed (see $cache/source.log)"
  mixer_src=$deps/addons/sdl-mixer1.2-1.2.12
  [ -f "$mixer_src/configure" ] || die "no $mixer_src/configure after apt-get source"
fi

# ---- ARM: Debian's armel libraries in a sysroot of our own ------------------
# Downloaded and unpacked (apt-get download + dpkg-deb -x), never installed:
# a foreign-architecture install breaks when the machine's own copies are at
# another version.  libmodplug plays the modules: Debian's libmikmod3 links
# SDL 2, which must never reach the console.
armel_runtime=(zlib1g libpng16-16 libjpeg62-turbo libogg0 libvorbis0a libvorbisfile3
               libmodplug1 libstdc++6 libgcc-s1 libfreetype6 libbrotli1)
armel_dev=(zlib1g-dev libpng-dev libjpeg62-turbo-dev libogg-dev libvorbis-dev
           libmodplug-dev libfreetype-dev)
sysroot=$deps/armel-sysroot
make_sysroot() {
  local want="${armel_runtime[*]} ${armel_dev[*]}"
  if [ -f "$sysroot/.packages" ] && [ "$(cat "$sysroot/.packages")" = "$want" ]; then
    return
  fi
  if ! grep -qx armel <<< "$(dpkg --print-foreign-architectures)"; then
    say "adding the armel architecture to apt's lists (for apt-get download only)"
    dpkg --add-architecture armel
  fi
  if ! apt-cache policy zlib1g:armel 2>/dev/null | grep -q 'Candidate: [0-9]'; then
    say "updating Debian's package lists (armel)"
    apt-get -o DPkg::Lock::Timeout=900 update -q > "$cache/apt.log" 2>&1 \
      || die "apt-get update failed (see $cache/apt.log)"
  fi
  local debs=$deps/armel-debs
  mkdir -p "$debs"
  local p missing=()
  for p in ${want}; do
    ls "$debs/${p}_"*_armel.deb > /dev/null 2>&1 || missing+=("$p:armel")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    say "downloading ${#missing[@]} armel packages from Debian's archive"
    ( cd "$debs" && apt-get download -q "${missing[@]}" ) >> "$cache/apt.log" 2>&1 \
      || die "apt-get download failed (see $cache/apt.log)"
  fi
  say "unpacking them into $sysroot"
  rm -rf "$sysroot.new"
  mkdir -p "$sysroot.new"
  for p in ${want}; do
    dpkg-deb -x "$(ls "$debs/${p}_"*_armel.deb | tail -n 1)" "$sysroot.new"
  done
  # -dev links that point at absolute paths would leave the sysroot.
  find "$sysroot.new" -type l -lname '/*' | while read -r l; do
    ln -sfn "$sysroot.new$(readlink "$l")" "$l"
  done
  find "$sysroot.new" -type l -lname "$sysroot.new/*" | while read -r l; do
    ln -sfn "$(realpath --relative-to="$(dirname "$l")" -m "$(readlink "$l")")" "$l"
  done
  echo "$want" > "$sysroot.new/.packages"
  rm -rf "$sysroot"
  mv "$sysroot.new" "$sysroot"
}

if [ "$mode" = --arm ]; then
  [ -x "$prefix/bin/sdl-config" ] || die "no SDK at $prefix (run tools/sdk.sh, which calls this)"
  exec 9> "$deps/armel-sysroot.lock"
  flock 9
  make_sysroot
  flock -u 9
  libdirs="$sysroot/usr/lib/$triple $sysroot/lib/$triple"
  export CC=$triple-gcc
  cflags="-Os -mfloat-abi=soft"
  cppflags="-I$sysroot/usr/include -I$sysroot/usr/include/$triple -I$sysroot/usr/include/libmodplug"
  ldflags=""
  for d in $libdirs; do ldflags="$ldflags -L$d -Wl,-rpath-link,$d"; done
  export PKG_CONFIG_LIBDIR="$sysroot/usr/lib/$triple/pkgconfig:$sysroot/usr/share/pkgconfig"
  export PKG_CONFIG_SYSROOT_DIR=$sysroot
  host_args=(--host=$triple --build="$(gcc -dumpmachine)")
else
  build=${BUILD_DIR:-$top/build}
  [ -f "$build/build.ninja" ] || die "no PC build in $build (run tools/build.sh first)"
  say "installing the PC build ($build) into $prefix"
  cmake --install "$build" --prefix "$prefix" > "$cache/install-sdl.log" \
    || die "cmake --install $build failed (see $cache/install-sdl.log)"
  export CC=gcc
  cflags="-O2 -g"
  cppflags="-I/usr/include/libmodplug"
  ldflags=""
  host_args=()
fi
export SDL_CONFIG=$prefix/bin/sdl-config

# ---- SDL_mixer: Debian's source, its own configure --------------------------
# (Debian's libmodplug.pc leaves out the folder its header is in: the
# -I.../libmodplug above.)
mixer_flags=(--disable-static --disable-sdltest
  --enable-music-wave --enable-music-ogg --disable-music-ogg-shared
  --disable-music-mod --enable-music-mod-modplug
  --enable-music-midi --enable-music-timidity-midi --disable-music-native-midi
  --disable-music-fluidsynth-midi --disable-music-mp3 --disable-music-flac
  --enable-music-cmd)
mixer_build=$cache/SDL_mixer
mixer_stage=$cache/stage
key="$mode|$CC|$cflags|$cppflags|$ldflags|${mixer_flags[*]}|$(sha1sum < "$mixer_src/configure")"
if [ ! -f "$mixer_build/.configured" ] || [ "$(cat "$mixer_build/.configured")" != "$key" ]; then
  say "configuring SDL_mixer ($(basename "$mixer_src"))"
  rm -rf "$mixer_build"
  mkdir -p "$mixer_build"
  ( cd "$mixer_build" && CFLAGS="$cflags" CPPFLAGS="$cppflags" LDFLAGS="$ldflags" \
      "$mixer_src/configure" "${host_args[@]}" --prefix="$mixer_stage" "${mixer_flags[@]}" ) \
    > "$cache/SDL_mixer-configure.log" 2>&1 \
    || die "SDL_mixer's configure failed (see $cache/SDL_mixer-configure.log)"
  echo "$key" > "$mixer_build/.configured"
fi
say "building SDL_mixer"
make -C "$mixer_build" -j"$(nproc)" > "$cache/SDL_mixer-build.log" 2>&1 \
  || die "SDL_mixer's build failed (see $cache/SDL_mixer-build.log)"
make -C "$mixer_build" install > "$cache/SDL_mixer-install.log" 2>&1 \
  || die "SDL_mixer's install failed (see $cache/SDL_mixer-install.log)"

say "installing the add-ons into $prefix"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include/SDL"
cp -P "$mixer_stage"/lib/libSDL_mixer*.so* "$prefix/lib/"
cp "$mixer_stage"/include/SDL/SDL_mixer.h "$prefix/include/SDL/"
# pkg-config files find their tree from where they lie, like sdl.pc.
sed -e 's|^prefix=.*|prefix=${pcfiledir}/../..|' -e 's|^exec_prefix=.*|exec_prefix=${prefix}|' \
    -e 's|^libdir=.*|libdir=${exec_prefix}/lib|' -e 's|^includedir=.*|includedir=${prefix}/include|' \
    -e 's|^Libs: -L${libdir} |Libs: -L${libdir} -Wl,-rpath-link,${libdir} |' \
    "$mixer_stage/lib/pkgconfig/SDL_mixer.pc" > "$prefix/lib/pkgconfig/SDL_mixer.pc"

# ---- SDL_image, SDL_ttf, SDL_gfx, SDL_net: the console's own (addons/) ------
own=$cache/own
own_args=(-DSDL_CONFIG="$prefix/bin/sdl-config" -DCMAKE_BUILD_TYPE=RelWithDebInfo)
if [ "$mode" = --arm ]; then
  own_args=(-DSDL_CONFIG="$prefix/bin/sdl-config" -DCMAKE_BUILD_TYPE=MinSizeRel
            -DCMAKE_TOOLCHAIN_FILE="$top/cmake/toolchain-armel.cmake"
            -DADDON_DEPS_ROOT="$sysroot" -DADDON_DEPS_ARCH=$triple)
fi
if [ ! -f "$own/build.ninja" ]; then
  say "configuring the console's own add-ons (addons/)"
  rm -rf "$own"
  cmake -S "$top/addons" -B "$own" -G Ninja "${own_args[@]}" > "$cache/own-configure.log" 2>&1 \
    || { rm -f "$own/build.ninja"; die "configuring addons/ failed (see $cache/own-configure.log)"; }
fi
say "building SDL_image, SDL_ttf, SDL_gfx, SDL_net"
cmake --build "$own" > "$cache/own-build.log" 2>&1 \
  || die "building addons/ failed (see $cache/own-build.log)"
cmake --install "$own" --prefix "$prefix" --strip > "$cache/own-install.log" 2>&1 \
  || die "installing addons/ failed (see $cache/own-install.log)"

if [ "$mode" = --arm ]; then
  # The libraries the add-ons need, beyond the console's C library, from the
  # sysroot into SDK/lib: follow NEEDED until nothing is missing.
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
        [ -n "$src" ] || die "$(basename "$f") needs $n, which is in no armel package here"
        cp -L "$src" "$prefix/lib/$n"
        chmod 644 "$prefix/lib/$n"
        changed=1
      done
    done
  done
  for f in "$prefix"/lib/libSDL_*.so*; do
    [ -L "$f" ] || $triple-strip --strip-unneeded "$f"
  done
fi
say "done in $(( SECONDS - started )) s: $prefix"
