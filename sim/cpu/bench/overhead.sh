#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# What the console CPU plugin costs on the PC: the wall time of one ARM
# program under qemu-arm without the plugin, counting only, and with the
# caches, each the best of RUNS runs, and the ratios to the run without it.
# Prints; no figure decides anything.
# Usage: overhead.sh PLUGIN SYSROOT RUNS PROGRAM [ARGS...]
set -euo pipefail
plugin=$1
sysroot=$2
runs=$3
shift 3
prog=("$@")
[ -f "$plugin" ] || { echo "[cpu] SKIP: no plugin at $plugin (build the PC preset first)"; exit 77; }
command -v qemu-arm > /dev/null || { echo "[cpu] SKIP: no qemu-arm"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

timed() { # timed NAME [PLUGIN_ARGS]: the least wall time of RUNS runs, in ns
  local name=$1 args=()
  [ $# -gt 1 ] && args=(-plugin "$plugin,out=$work/$name.out$2")
  local best=0 start end t
  for ((i = 0; i < runs; ++i)); do
    start=$(date +%s%N)
    qemu-arm -L "$sysroot" "${args[@]}" "${prog[@]}" > /dev/null 2> "$work/$name.err" \
      || { echo "[cpu] $name: the run failed:"; cat "$work/$name.err"; exit 1; }
    end=$(date +%s%N)
    t=$((end - start))
    if [ "$best" = 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

echo "[cpu] the plugin's cost on the PC: ${prog[*]##*/} under qemu-arm, best of $runs runs"
bare=$(timed bare)
count=$(timed count "")
caches=$(timed caches ",caches=on")
awk -v b="$bare" -v c="$count" -v k="$caches" -v i="$(awk '$1 == "instructions" { print $2 }' "$work/count.out")" 'BEGIN {
  printf "[cpu]   %-28s %9s %7s\n", "run", "wall ms", "ratio"
  printf "[cpu]   %-28s %9.1f %7.2f\n", "without the plugin", b / 1e6, 1
  printf "[cpu]   %-28s %9.1f %7.2f\n", "counting and pipeline", c / 1e6, c / b
  printf "[cpu]   %-28s %9.1f %7.2f\n", "with the caches", k / 1e6, k / b
  printf "[cpu]   (%d ARM instructions a run)\n", i
}'
