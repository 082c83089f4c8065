#!/usr/bin/env bash
# Sets the machine up, builds, and runs the console's start-up test on the
# simulated console.  The picture and the session's record land in
# consolesim-out/ (or the folder given as an argument).  With --window the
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
"$top/tools/build.sh"
build=${BUILD_DIR:-$top/build}
if [ -x "$build/sim/consolesim" ]; then
  echo "[run] startup-test on the simulated console (profile: console)${window:+, in a window; close it to end}"
  exec "$build/sim/consolesim" ${window[@]+"${window[@]}"} --profile console --out "$out" -- "$build/startup/startup-test"
else
  echo "[run] no simulated console in this build: startup-test on SDL's dummy video driver"
  SDL_VIDEODRIVER=dummy exec "$build/startup/startup-test"
fi
