#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The SDK as one file to hand around: console-sdk-VERSION-armel.tar.xz, its
# files under console-sdk-VERSION/, with MANIFEST (every file with its size
# and SHA-256; a link with where it points) at the top. VERSION is the
# project's git description (git describe --tags --always --dirty).
#   tools/sdk-archive.sh SDK OUTDIR     prints the archive's path last
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
say() { printf '[sdk-archive] %s\n' "$*"; }
die() { printf '[sdk-archive] FAILED: %s\n' "$*" >&2; exit 1; }
[ $# -eq 2 ] || die "usage: tools/sdk-archive.sh SDK OUTDIR"
sdk=$(realpath "$1")
outdir=$(realpath -m "$2")
[ -x "$sdk/bin/sdl-config" ] && [ -d "$sdk/sysroot" ] || die "no SDK at $sdk (the console build makes it)"
version=$(git -C "$top" describe --tags --always --dirty 2> /dev/null || true)
[ -n "$version" ] || version=unknown
name=console-sdk-$version
archive=$outdir/$name-armel.tar.xz
mkdir -p "$outdir"
rm -f "$outdir"/console-sdk-*-armel.tar.xz   # an older version's
stage=$(mktemp -d "$outdir/.sdk-archive.XXXXXX")
trap 'rm -rf "$stage"' EXIT
say "staging $sdk as $name/"
cp -a "$sdk" "$stage/$name"
rm -f "$stage/$name/MANIFEST"
(
  cd "$stage/$name"
  echo "# $name: every file of the SDK, its size in bytes and SHA-256 (a link: where it points)"
  {
    find . -mindepth 1 -type l -printf '%P\tlink\t-> %l\n'
    # sizes and sums in one pass each, joined by path
    join -t "$(printf '\t')" \
      <(find . -mindepth 1 -type f -printf '%P\t%s\n' | LC_ALL=C sort) \
      <(find . -mindepth 1 -type f -printf '%P\0' | xargs -0 sha256sum | sed 's/^\([0-9a-f]*\)  \(.*\)$/\2\t\1/' | LC_ALL=C sort)
  } | LC_ALL=C sort
) > "$stage/MANIFEST"
mv "$stage/MANIFEST" "$stage/$name/MANIFEST"
say "packing $(grep -vc '^#' "$stage/$name/MANIFEST") files with xz"
tar -C "$stage" --owner=0 --group=0 --numeric-owner --sort=name -cf - "$name" \
  | xz -T2 -6 > "$archive.part"
mv "$archive.part" "$archive"
say "$(printf '%s: %d bytes (the SDK unpacked: %s)' "$archive" "$(stat -c %s "$archive")" "$(du -sh "$sdk" | cut -f1)")"
echo "$archive"
