#!/bin/sh
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The shared library has SDL 1.2.15's soname, exports every function SDL's
# public headers declare for this platform, and needs no C++ runtime.
# Usage: check_library.sh LIBRARY PUBLIC_HEADER_DIR
set -eu
lib=$1
headers=$2
fail=0

soname=$(readelf -d "$lib" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
[ "$soname" = "libSDL-1.2.so.0" ] || { echo "soname is '$soname', want libSDL-1.2.so.0"; fail=1; }

needed=$(readelf -d "$lib" | sed -n 's/.*Shared library: \[\(.*\)\]/\1/p')
echo "needs: $needed" | tr '\n' ' '; echo
for n in $needed; do
  case "$n" in
    libc.so.*|libm.so.*|libdl.so.*|libpthread.so.*|ld-linux*) ;;
    *) echo "depends on $n (only the C library, libm, libdl and libpthread are allowed)"; fail=1 ;;
  esac
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Functions declared in the public headers...
cat "$headers"/*.h | tr '\n' ' ' | grep -oE 'extern DECLSPEC[^;(]*\(' \
  | grep -oE 'SDL_[A-Za-z0-9_]+ *\($' | tr -d ' (' | sort -u > "$tmp/declared"
# ...less those SDL maps onto the C library with a macro, and other systems' calls.
grep -hoE '^# *define (SDL_[A-Za-z0-9_]+)[[:space:]]' "$headers"/SDL_stdinc.h | awk '{print $2}' | sort -u > "$tmp/macros"
printf '%s\n' SDL_InitQuickDraw SDL_RegisterApp SDL_SetModuleHandle SDL_UnregisterApp >> "$tmp/macros"
sort -u -o "$tmp/macros" "$tmp/macros"
comm -23 "$tmp/declared" "$tmp/macros" > "$tmp/wanted"
nm -D --defined-only "$lib" | awk '{print $3}' | sort -u > "$tmp/exported"
missing=$(comm -23 "$tmp/wanted" "$tmp/exported")
if [ -n "$missing" ]; then
  echo "not exported:"; echo "$missing"; fail=1
fi
echo "$(wc -l < "$tmp/wanted") public functions, $(wc -l < "$tmp/exported") exported symbols"
exit $fail
