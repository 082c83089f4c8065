#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Fuzzes the console keyboard's byte decoding, the simulator's profile and
# script readers and SDL_mixer's loaders with libFuzzer, through the fuzz preset (clang, build-fuzz/;
# the gcc builds are untouched). Each target first replays its seeds and the
# inputs of past findings (tests/fuzz/corpus/TARGET/), then fuzzes for a
# bounded time; each is the CTest test fuzz.TARGET.
#
#   tools/fuzz.sh [--no-setup] [--time SECONDS] [TARGET...]
#
# TARGET: keyboard, profile, scripts, mixer (default: all four); --time is per
# target (default 60). What the fuzzer learns is kept in
# build-fuzz/corpus/TARGET/ and reused by the next run; an input that crashes
# is left as build-fuzz/findings/TARGET-crash-* and the run fails with the
# line that replays it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
setup=()
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-setup) setup=(--no-setup) ;;
    --time) seconds=${2:?--time needs a number of seconds}; shift ;;
    keyboard|profile|scripts|mixer) targets+=("$1") ;;
    *) echo "fuzz.sh: unknown argument $1 (known: --no-setup, --time SECONDS, keyboard, profile, scripts, mixer)" >&2; exit 2 ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(keyboard profile scripts mixer)
"$top/tools/build.sh" ${setup[@]+"${setup[@]}"} fuzz
cd "$top"
regex=$(IFS='|'; echo "^fuzz\.(${targets[*]})\$")
FUZZ_SECONDS=$seconds ctest --preset fuzz -R "$regex" --verbose
