#!/bin/sh
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Installs the build into a scratch prefix and builds a plain C SDL program
# against it the usual ways (sdl-config, pkg-config), then runs it.
# Usage: check_install.sh BUILD_DIR SOURCE_DIR C_COMPILER
set -eu
build=$1
src=$2
cc=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log"
for f in lib/libSDL-1.2.so.0 lib/libSDL.a lib/libSDL.so lib/libSDLmain.a include/SDL/SDL.h \
         include/SDL/SDL_config.h bin/sdl-config lib/pkgconfig/sdl.pc bin/startup-test; do
  [ -e "$prefix/$f" ] || { echo "install left no $f"; exit 1; }
done
[ "$("$prefix/bin/sdl-config" --version)" = 1.2.15 ]

# shellcheck disable=SC2046
"$cc" -o "$tmp/bounce" "$src/examples/bounce/bounce.c" $("$prefix/bin/sdl-config" --cflags --libs)
"$cc" -o "$tmp/bounce-pc" "$src/examples/bounce/bounce.c" \
  $(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs sdl)
"$cc" -static -o "$tmp/bounce-static" "$src/examples/bounce/bounce.c" \
  $("$prefix/bin/sdl-config" --cflags --static-libs)

for prog in bounce bounce-pc bounce-static; do
  out=$(LD_LIBRARY_PATH="$prefix/lib" SDL_VIDEODRIVER=dummy SDL_FBDEV=/nonexistent \
        "$tmp/$prog" 5)
  echo "$prog: $out" | head -n 1
  echo "$out" | grep -q '^bounce: 5 frames$' || { echo "$prog did not run its frames"; exit 1; }
done
# A game that writes <SDL/SDL.h> and links -lSDLmain, as most do.
printf '#include <SDL/SDL.h>\nint main(int argc, char *argv[]) { (void)argc; (void)argv; return SDL_Init(0); }\n' > "$tmp/sdlmain.c"
# shellcheck disable=SC2046
"$cc" -o "$tmp/sdlmain" "$tmp/sdlmain.c" $("$prefix/bin/sdl-config" --cflags --libs) -lSDLmain
LD_LIBRARY_PATH="$prefix/lib" "$tmp/sdlmain" || { echo "a program with <SDL/SDL.h> and -lSDLmain did not run"; exit 1; }
# The installed programs find the prefix's lib/ by themselves ($ORIGIN/../lib).
for prog in startup-test bounce pad-events; do
  found=$(env -u LD_LIBRARY_PATH ldd "$prefix/bin/$prog" | sed -n 's/.*libSDL-1.2.so.0 => \([^ ]*\).*/\1/p')
  [ "$found" = "$prefix/bin/../lib/libSDL-1.2.so.0" ] || [ "$found" = "$prefix/lib/libSDL-1.2.so.0" ] \
    || { echo "installed $prog finds libSDL-1.2.so.0 at '$found', not in $prefix/lib"; exit 1; }
done
# The program found the installed library, not the build tree's.
LD_LIBRARY_PATH="$prefix/lib" ldd "$tmp/bounce" | grep -q "$prefix/lib/libSDL-1.2.so.0"
echo "installed tree works"
