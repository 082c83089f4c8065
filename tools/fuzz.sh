#!/usr/bin/env bash
# Fuzzes the console keyboard's byte decoding and the simulator's profile and
# script readers with libFuzzer: a build of its own with clang
# (-fsanitize=fuzzer,address,undefined) in build-fuzz/, so the gcc builds are
# untouched.  Each target first replays its seeds and the inputs of past
# findings (tests/fuzz/corpus/TARGET/), then fuzzes for a bounded time.
#
#   tools/fuzz.sh [--no-setup] [--time SECONDS] [TARGET...]
#
# TARGET: keyboard, profile, scripts (default: all three); --time is per
# target (default 60).  What the fuzzer learns is kept in
# build-fuzz/corpus/TARGET/ and reused by the next run; an input that crashes
# is left as build-fuzz/findings/TARGET-crash-* and the command fails with
# the line that replays it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}
seconds=60
setup=1
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --no-setup) setup=0 ;;
    --time) seconds=${2:?--time needs a number of seconds}; shift ;;
    keyboard|profile|scripts) targets+=("$1") ;;
    *) echo "fuzz.sh: unknown argument $1 (known: --no-setup, --time SECONDS, keyboard, profile, scripts)" >&2; exit 2 ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=(keyboard profile scripts)
say() { printf '[fuzz] %s\n' "$*"; }

[ "$setup" = 1 ] && "$top/tools/setup.sh"
# clang and its sanitizer and libFuzzer runtimes, from Debian.
fuzz_packages=(clang libclang-rt-14-dev)
missing=()
for p in "${fuzz_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
    --no-install-recommends "${missing[@]}"
fi

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
mkdir -p "$build"
say "configuring in $build (clang)"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCONSOLESDL_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" > "$build/configure.log" 2>&1 \
  || { cat "$build/configure.log"; say "configure failed (log above)"; exit 1; }
say "building ${targets[*]}"
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/%/_fuzz}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1}
failed=0
for t in "${targets[@]}"; do
  seeds="$top/tests/fuzz/corpus/$t"
  work="$build/corpus/$t"
  mkdir -p "$work" "$build/findings"
  say "$t: ${seconds} s, seeds from ${seeds#"$top"/}"
  if "$build/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -max_len=4096 -print_final_stats=1 -artifact_prefix="$build/findings/$t-" \
       "$work" "$seeds" > "$build/$t.log" 2>&1; then
    runs=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/$t.log" | grep -o '[0-9]*$' || echo '?')
    say "$t: no findings in $runs runs; corpus $(ls "$work" | wc -l) inputs"
  else
    failed=1
    tail -n 40 "$build/$t.log"
    finding=$(ls -t "$build/findings/$t-"* 2>/dev/null | head -n 1 || true)
    say "$t: FAILED (log: $build/$t.log)"
    [ -n "$finding" ] && say "replay with: $build/tests/fuzz/${t}_fuzz $finding"
  fi
done
exit $failed
