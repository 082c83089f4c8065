#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# Sets the machine up for the start-up test alone (tools/setup.sh run), builds
# only what it needs (the library, the start-up test and the simulated
# console, through the pc preset) and runs the console's start-up
# test on the simulated console. The picture and the session's record land
# in consolesim-out/ (or the folder given as an argument). With --window the
# start-up test shows in a live window (a display is needed: DISPLAY).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
window=()
out=$top/consolesim-out
for a in "$@"; do
  case "$a" in
    --window) window=(--window) ;;
    -*) echo "run.sh: unknown option $a (known: --window)" >&2; exit 2 ;;
    *) out=$a ;;
  esac
done
started=$SECONDS
targets=(startup-test consolesim consolesim_interposer)
if [ ${#window[@]} -gt 0 ]; then
  "$top/tools/setup.sh" window
  targets+=(consolesim_window)
else
  "$top/tools/setup.sh" run
fi
cd "$top"
log=$(mktemp)
echo "[run] configuring (cmake --preset pc)"
cmake --preset pc > "$log" 2>&1 \
  || { cat "$log"; rm -f "$log"; echo "[run] configuring failed (log above)" >&2; exit 1; }
# The preset names the build folder; its configure says where that is.
build=$(sed -n 's/^-- Build files have been written to: //p' "$log" | tail -n 1)
rm -f "$log"
echo "[run] building ${targets[*]} in $build (ninja shows progress)"
cmake --build --preset pc --target "${targets[@]}"
echo "[run] set up and built in $(( SECONDS - started )) s"
echo "[run] startup-test on the simulated console (profile: console)${window:+, in a window; close it to end}"
exec "$build/sim/consolesim" ${window[@]+"${window[@]}"} --profile console --out "$out" -- "$build/startup/startup-test"
