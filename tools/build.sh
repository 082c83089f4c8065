#!/usr/bin/env bash
# Sets the machine up and builds one configuration through its CMake preset
# (CMakePresets.json): pc (default, into build/), sanitize (build-sanitize/),
# console (the ARM soft-float cross build and the SDK, build-arm/), fuzz
# (build-fuzz/). The same by hand: cmake --preset X && cmake --build --preset X
#   tools/build.sh [--no-setup] [--sanitize] [PRESET]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
preset=pc
setup=1
for a in "$@"; do
  case "$a" in
    --sanitize) preset=sanitize ;;
    --no-setup) setup=0 ;;
    pc|sanitize|console|fuzz) preset=$a ;;
    *) echo "build.sh: unknown argument $a (known: --no-setup, --sanitize, pc, sanitize, console, fuzz)" >&2; exit 2 ;;
  esac
done
[ "$setup" = 1 ] && "$top/tools/setup.sh" test
cd "$top"
if [ "$preset" = console ] && [ ! -x build/sim/consolesim ]; then
  # The console build's checks run the ARM programs on the PC's launcher.
  "$0" --no-setup pc
fi
case "$preset" in
  pc) dir=build ;; sanitize) dir=build-sanitize ;; console) dir=build-arm ;; fuzz) dir=build-fuzz ;;
esac
mkdir -p "$dir"
echo "[build] configuring $dir/ (cmake --preset $preset)"
cmake --preset "$preset" > "$dir/configure.log" 2>&1 \
  || { cat "$dir/configure.log"; echo "[build] configuring $preset failed (log above)" >&2; exit 1; }
echo "[build] building (cmake --build --preset $preset; ninja shows progress)"
cmake --build --preset "$preset"
echo "[build] done: $preset"
