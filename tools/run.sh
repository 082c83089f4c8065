#!/usr/bin/env bash
# Sets the machine up, builds, and runs the console's start-up test on the
# simulated console.  The picture and the session's record land in
# consolesim-out/ (or the folder given as the first argument).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/consolesim-out}
"$top/tools/build.sh"
build=${BUILD_DIR:-$top/build}
if [ -x "$build/sim/consolesim" ]; then
  echo "[run] startup-test on the simulated console (profile: console)"
  exec "$build/sim/consolesim" --profile console --out "$out" -- "$build/startup/startup-test"
else
  echo "[run] no simulated console in this build: startup-test on SDL's dummy video driver"
  SDL_VIDEODRIVER=dummy exec "$build/startup/startup-test"
fi
