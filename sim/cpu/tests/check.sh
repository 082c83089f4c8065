#!/usr/bin/env bash
# SPDX-License-Identifier: Zlib
# SPDX-FileCopyrightText: 2026 The console SDK developers
# The console CPU plugin against programs of known cost (cost_programs.c),
# under qemu-arm:
#   - a loop of adds: its instruction count exactly, per run and per frame,
#     and the same count as the drawing benchmarks' icount plugin gives;
#   - two threads at once, counted apart with nothing lost;
#   - the taken branches' extra cycles;
#   - the profile: its rows add up to the run's instructions and cycles,
#     a taken branch's extra cycles in its own function, two threads in
#     one loop included; a stripped program named through its separate
#     debug file (by build ID under debug_dir=, or by .gnu_debuglink), and
#     not through one of another build;
#   - walks over fresh buffers: the data cache's misses as an LRU
#     set-associative cache of the given geometry has them, cold and warm;
#   - the live record the launcher reads;
#   - arguments the plugin must refuse, each with its message;
#   - with pace: fixed work a frame at console pace gives the frame rate
#     the model predicts, within 5% (skipped when the PC fell behind the
#     model: a busy machine, not a fault).
#   - with launcher: the same under consolesim (CONSOLESIM, CONSOLESIM_PRELOAD):
#     the profile's clock, frames.csv, session.json, cpu-profile.txt; the
#     simulator's work apart from the program's, with the calls it took.
# Usage: check.sh costs|pace|launcher CONSOLE_CPU_PLUGIN ICOUNT_PLUGIN COST_PROGRAMS SYSROOT
set -euo pipefail
mode=$1
plugin=$2
icount=$3
prog=$4
sysroot=$5

for f in "$plugin" "$icount"; do
  if [ ! -f "$f" ]; then
    echo "cpu-check: SKIP: $f is missing (build the PC preset first: tools/build.sh pc)"
    exit 77
  fi
done
command -v qemu-arm > /dev/null || { echo "cpu-check: SKIP: no qemu-arm (tools/setup.sh test)"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
passed=0

check() { # check WHAT ACTUAL EXPECTED
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
    echo "cpu-check: ok   $1: $2"
  else
    failures=$((failures + 1))
    echo "cpu-check: FAIL $1: got '$2', expected '$3'"
  fi
}

run() { # run NAME PLUGIN_ARGS PROGRAM_ARGS... -> $work/NAME.out and NAME.csv
  local name=$1 args=$2
  shift 2
  if ! qemu-arm -L "$sysroot" -plugin "$plugin,out=$work/$name.out,frames=$work/$name.csv$args" \
       "$prog" "$@" 2> "$work/$name.err"; then
    echo "cpu-check: FAIL the run '$name' ($* with$args) failed:"
    cat "$work/$name.err"
    exit 1
  fi
}

total() { # total NAME KEY: the totals file's figure
  awk -v k="$2" '$1 == k { print $2 }' "$work/$1.out"
}

cell() { # cell NAME ROW COLUMN: frames.csv's value, ROW counted from 1
  awk -F, -v r="$2" -v c="$3" '
    NR == 1 { for (i = 1; i <= NF; ++i) if ($i == c) col = i; next }
    NR - 1 == r { print $col }' "$work/$1.csv"
}

if [ "$mode" = launcher ]; then
  # The model under the launcher: the profile's clock reaches the plugin,
  # frames.csv and session.json's cpu section are in the session folder.
  printf '{"base": "console", "cpu": {"clock_mhz": 100}}\n' > "$work/slow.json"
  sim() { # sim OUT [CONSOLESIM_OPTIONS...] -- PROGRAM_ARGS...
    local out=$1
    shift
    "${CONSOLESIM:?}" --out "$work/$out" --qemu qemu-arm --qemu-sysroot "$sysroot" --preload "${CONSOLESIM_PRELOAD:?}" \
      "$@" > "$work/$out.log" 2>&1
  }
  sim run --cpu-plugin "$plugin" --profile "$work/slow.json" --cpu-profile -- "$prog" adds 100000 4 \
    || { echo "cpu-check: FAIL consolesim failed:"; cat "$work/run.log"; exit 1; }
  check "the profile's clock reaches the model" "$(awk '$1 == "clock_mhz" { print $2 }' "$work/run/cpu.txt")" 100
  check "frames.csv in the session folder, exact" \
        "$(awk -F, 'NR >= 4 { print $2 }' "$work/run/frames.csv" | sort -u)" 1000006
  check "session.json: the frames after the start-up" \
        "$(tr -d ' \n' < "$work/run/session.json" | grep -o '"frames":[0-9]*,"instructions"' | head -1)" \
        '"frames":4,"instructions"'
  # 1200006 cycles at 100 MHz: 12.0 ms a frame
  check "session.json: p50 at the profile's clock" \
        "$(tr -d ' \n' < "$work/run/session.json" | grep -o '"frame_ms":{"max":[0-9.]*,"p50":[0-9.]*' | head -1 | grep -o '"p50":[0-9.]*')" '"p50":12.0'
  check "cpu-profile.txt names the loop" "$(awk '!/^#/ { print $NF; exit }' "$work/run/cpu-profile.txt")" main
  # the interposer's work, the C library's, the loop's: every cycle in a row
  check "cpu-profile.txt: the rows' cycles are session.json's" \
        "$(awk '!/^#/ { c += $2 } END { print c }' "$work/run/cpu-profile.txt")" \
        "$(tr -d ' \n' < "$work/run/session.json" | grep -o '"cpu":{[^{}]*"cycles":[0-9]*' | grep -o '[0-9]*$')"
  check "the launcher prints the frames' figures" \
        "$(grep -c "on the console's CPU (an estimate): 4 frames" "$work/run.log")" 1
  # The simulator's own work apart: frames of ten calls the interposer takes
  # over and 2000 rounds of adds. Each call is the simulator's until it
  # returns, and the loop after it the program's again; the program's time
  # is its own (12 cycles a round, a few for each call's own instructions
  # and PLT) plus the assumed kernel cost of each call.
  sim calls --cpu-plugin "$plugin" -- "$prog" calls 10 2000 4 \
    || { echo "cpu-check: FAIL consolesim failed:"; cat "$work/calls.log"; exit 1; }
  csv=$work/calls/frames.csv
  col() { awk -F, -v c="$1" 'NR == 1 { for (i = 1; i <= NF; ++i) if ($i == c) k = i; next } NR >= 4 { print $k }' "$csv" | sort -u; }
  kernel=$(awk '$1 == "kernel_call_cycles" { print $2 }' "$work/calls/cpu.txt")
  check "the calls the simulator stood for, per frame" "$(col simulator_calls)" 10
  check "the kernel's cost of a call, the documented assumption" "$kernel" 1000
  check "the simulator's cycles apart, the same each frame" "$(col simulator_cycles | wc -l)" 1
  check "the program's cycles: the loop's, the calls' own few, the kernel's" \
        "$(col program_cycles | awk -v k="$kernel" '{ d = $1 - 10 * k - 24000; print (d >= 0 && d < 200) ? "24000 and a few" : d }' | sort -u)" \
        "24000 and a few"
  check "the program's cycles are the cycles less the simulator's, plus the kernel's" \
        "$(awk -F, -v k="$kernel" 'NR > 1 && $11 != $3 - $9 + $10 * k { bad++ } END { print bad + 0 }' "$csv")" 0
  check "cpu.txt: the same in the totals" \
        "$(awk -v k="$kernel" '{ v[$1] = $2 } END { print v["program_cycles"] == v["cycles"] - v["simulator_cycles"] + v["simulator_calls"] * k }' "$work/calls/cpu.txt")" 1
  check "session.json: the program's p50 without the simulator" \
        "$(tr -d ' \n' < "$work/calls/session.json" | grep -o '"program":{[^}]*"p50":[0-9.]*' | grep -o '[0-9.]*$')" \
        "$(col program_ms | awk '{ printf "%g", int($1 * 1000 + 0.5) / 1000 }')"
  check "the launcher prints the program's figures" \
        "$(grep -c "the program without the simulator's work (4[0-9] calls at 1000 cycles each" "$work/calls.log")" 1
  # again in the same folder without the model: nothing of the last run's
  # figures may pass for this one's
  sim run --no-cpu-model -- "$prog" adds 10 1 || { echo "cpu-check: FAIL consolesim failed:"; cat "$work/run.log"; exit 1; }
  check "--no-cpu-model: the session, none of the last run's figures" \
        "$(ls "$work/run" | grep -c -e session.json -e frames.csv -e cpu.txt -e cpu.live -e cpu-profile.txt)" 1
  check "--no-cpu-model: no cpu section" "$(grep -c '"cpu"' "$work/run/session.json")" 0
  # A PC program has no console CPU to model (an ARM one runs under qemu-user
  # by itself, with the options).
  if "${CONSOLESIM:?}" --out "$work/bad" --cpu-caches -- /bin/true > "$work/bad.log" 2>&1; then
    check "--cpu-caches for a PC program refused" ran refused
  else
    check "--cpu-caches for a PC program refused" "$(grep -c 'need an ARM program' "$work/bad.log")" 1
  fi
  echo "cpu-check: $passed passed, $failures failed"
  [ "$failures" = 0 ]
  exit
fi

if [ "$mode" = pace ]; then
  # A 1 MHz console: 1000 rounds a frame is 12006 cycles, 12 ms, 83.3
  # frames a second; the PC runs it in a fraction of that and sleeps the
  # rest. A try the PC fell behind in (the plugin counts that time) is run
  # again, twice at most.
  for try in 1 2 3; do
    run pace ",pace=on,clock_mhz=1" adds 1000 80
    lagged=$(total pace pace_lagged_ms)
    wall=$(total pace wall_ms)
    if awk -v l="$lagged" -v w="$wall" 'BEGIN { exit !(l <= w / 50) }'; then
      read -r fps predicted <<< "$(awk -F, 'NR > 2 { w += $8; c += $3; n++ }
        END { printf "%.2f %.2f\n", 1000 * n / w, 1e6 * n / c }' "$work/pace.csv")"
      verdict=$(awk -v f="$fps" -v p="$predicted" 'BEGIN {
        d = (f - p) / p; print (d < 0 ? -d : d) <= 0.05 ? "within 5%" : sprintf("%.1f%% off", 100 * d) }')
      check "console pace: $fps frames a second, the model's $predicted" "$verdict" "within 5%"
      echo "cpu-check: $passed passed, $failures failed"
      [ "$failures" = 0 ]
      exit
    fi
    echo "cpu-check: try $try: the PC fell behind the model for $lagged ms of $wall ms"
  done
  echo "cpu-check: SKIP: the PC could not keep a 1 MHz console's pace (a busy machine)"
  exit 77
fi

# Instructions, exactly: ten a round (eight adds, subs, bne).
run adds1 "" adds 1000 1
run adds2 "" adds 2000 1
check "1000 more rounds of the add loop" $(( $(total adds2 instructions) - $(total adds1 instructions) )) 10000
run frames "" adds 1000 4
check "frames: the start-up's, then four" "$(total frames frames)" 5
check "instructions in the first frame" "$(cell frames 2 instructions)" 10004
for r in 3 4 5; do
  check "instructions in frame $r" "$(cell frames "$r" instructions)" 10006
  # 999 taken bne and the outer loop's b, two extra cycles each
  check "extra cycles of frame $r (taken branches)" \
        $(( $(cell frames "$r" cycles) - $(cell frames "$r" instructions) )) 2000
done
run frames_cached ",caches=on" adds 1000 4
check "the caches leave the instruction count alone" \
      "$(total frames_cached instructions)" "$(total frames instructions)"

# Under the simulated console a flip is the interposer's wake of the
# display's watchers; the C library's other wakes are not flips.
run wakes "" wakes 7
check "a frame at each wake of the display's watchers, none at other wakes" "$(total wakes frames)" 7

# Two threads at once: counted apart, nothing lost between them (each
# adds to its own counters). The started thread's own path is the same in
# both runs but for 1000000 more rounds; the main thread's wait for it is
# not (it may or may not have to sleep).
run threads1 "" threads 1000000
run threads2 "" threads 2000000
started() { awk '$1 == "thread" && $2 == 1 { print $4 }' "$work/$1.out"; }
check "the second thread: 1000000 more rounds" $(( $(started threads2) - $(started threads1) )) 10000000
check "two threads counted apart" \
      "$(awk '$1 == "thread" && $4 >= 20000000 { n++ } END { print n + 0 }' "$work/threads2.out")" 2
check "the threads' counts add up to the run" \
      "$(awk '$1 == "thread" { n += $4 } END { print n }' "$work/threads2.out")" "$(total threads2 instructions)"

# The pipeline's extra cycles, per round of a snippet (the timing table in
# console_cpu.c): the frame's cycles less its instructions, less the loop's
# own branches (two for each of 99 taken bne, two for the branch in).
# snippet | extra cycles a round | why
snippets=(
  "mul|1|MUL takes 2 cycles"
  "mul-use|2|MUL, and its result used at once"
  "smulbb-use|1|SMULBB takes 1, its result a cycle late"
  "umull|2|UMULL takes 3 cycles"
  "ldr-use|1|a loaded word used by the next instruction"
  "ldr-use2|0|a loaded word used one instruction later"
  "ldrb-use|2|a loaded byte used by the next instruction"
  "ldrb-use2|1|a loaded byte used one instruction later"
  "rshift|1|a shift by a register"
  "ldm2|1|LDM of two registers takes 2 cycles"
  "ldm4-use|4|LDM of four, the last one used at once"
)
for p in "${snippets[@]}"; do
  IFS='|' read -r snippet extra why <<< "$p"
  run "pipe-$snippet" "" pipeline "$snippet" 100
  check "$why ($snippet)" \
        $(( ($(cell "pipe-$snippet" 2 cycles) - $(cell "pipe-$snippet" 2 instructions) - 200) / 100 )) "$extra"
  check "$why ($snippet): nothing left over" \
        $(( ($(cell "pipe-$snippet" 2 cycles) - $(cell "pipe-$snippet" 2 instructions) - 200) % 100 )) 0
done

# The drawing benchmarks count with icount: the same program, the same count.
qemu-arm -L "$sysroot" -plugin "$icount,out=$work/icount.out" "$prog" adds 1000 1
check "icount agrees on the same run" "$(awk '$1 == "instructions" { print $2 }' "$work/icount.out")" \
      "$(total adds1 instructions)"

# Data cache: one load a 32-byte line over a fresh buffer, a frame a pass.
# name | plugin arguments | buffer bytes | misses, first pass | misses, each warm pass
walks=(
  "twice the 16 KiB 4-way cache|,caches=on|32768|1024|1024"
  "half the cache|,caches=on|8192|256|0"
  "exactly an 8 KiB cache|,caches=on,dcache_size=8192|8192|256|0"
  "one line over 8 KiB, 4-way LRU (one set thrashes)|,caches=on,dcache_size=8192|8224|257|5"
  "one line over 8 KiB, direct mapped|,caches=on,dcache_size=8192,dcache_ways=1|8224|257|2"
  "64-byte lines, twice the cache|,caches=on,dcache_line=64|32768|512|512"
  "64-byte lines, half the cache|,caches=on,dcache_line=64|8192|128|0"
)
n=0
for w in "${walks[@]}"; do
  IFS='|' read -r what args bytes cold warm <<< "$w"
  n=$((n + 1))
  run "walk$n" "$args" walk "$bytes" 3
  check "$what: misses, first pass" "$(cell "walk$n" 2 dcache_misses)" "$cold"
  check "$what: misses, second pass" "$(cell "walk$n" 3 dcache_misses)" "$warm"
  check "$what: misses, third pass" "$(cell "walk$n" 4 dcache_misses)" "$warm"
done
# each miss stalls for the penalty: the same walk at two penalties
run penalty40 ",caches=on" walk 32768 2
run penalty90 ",caches=on,dcache_miss=90" walk 32768 2
check "a data miss costs its penalty" \
      $(( $(cell penalty90 3 cycles) - $(cell penalty40 3 cycles) )) $(( 1024 * 50 ))

# The profile: the program's loop on top, the C library's functions by
# name through the library's own symbols.
qemu-arm -L "$sysroot" -plugin "$plugin,profile=$work/profile.txt,out=$work/profile.out" "$prog" adds 100000 1
check "profile: the add loop's function on top" \
      "$(awk '!/^#/ { print $NF; exit }' "$work/profile.txt")" main
check "profile: its instructions as the loop has them" \
      "$(awk '!/^#/ { print ($4 >= 1000000 && $4 < 1000100) ? "1000000 and a few" : $4; exit }' "$work/profile.txt")" \
      "1000000 and a few"
check "profile: the C library's strtoul named" \
      "$(awk '$NF == "(libc.so.6)" && $(NF - 1) == "strtoul" { print "named" }' "$work/profile.txt")" named
profile_sums() { # profile_sums FILE: the rows' instructions and cycles, and the header's cycles
  awk '/^# [0-9]+ instructions, [0-9]+ cycles/ { head = $4 } !/^#/ { n += $4; c += $2 }
       END { print n, c, head }' "$1"
}
# Every cycle the run counted is in some row: a taken branch's extra cycles
# too, in the function whose branch it was (a loop of ten instructions and
# a taken bne is twelve cycles a round, not ten).
read -r rows_insns rows_cycles head_cycles <<< "$(profile_sums "$work/profile.txt")"
check "profile: the rows' instructions add up to the run" "$rows_insns" "$(total profile instructions)"
check "profile: the rows' cycles add up to the run" "$rows_cycles" "$(total profile cycles)"
check "profile: its header's cycles are the run's" "$head_cycles" "$(total profile cycles)"
check "profile: the loop's function carries its taken branches" \
      "$(awk '!/^#/ { d = $2 - $4; print (d >= 200000 && d < 200100) ? "200000 and a few" : d; exit }' "$work/profile.txt")" \
      "200000 and a few"
# Two threads running the same loop at once: not one execution lost.
qemu-arm -L "$sysroot" -plugin "$plugin,profile=$work/profile2.txt,out=$work/profile2.out" "$prog" threads 2000000
read -r rows_insns rows_cycles head_cycles <<< "$(profile_sums "$work/profile2.txt")"
check "profile of two threads in one loop: the instructions add up" "$rows_insns" "$(total profile2 instructions)"
check "profile of two threads in one loop: the cycles add up" "$rows_cycles" "$(total profile2 cycles)"

# A stripped program named through its separate debug file, laid out as
# Debian's debug packages have them: by build ID under a debug folder
# (debug_dir=), or by .gnu_debuglink beside it; one that is not its own
# (another build ID, another CRC) names nothing.
dbg=$work/debug
mkdir -p "$dbg/root/usr/lib/debug" "$dbg/link/.debug" "$dbg/other"
arm-linux-gnueabi-objcopy --only-keep-debug "$prog" "$dbg/prog.debug"
arm-linux-gnueabi-strip --strip-all -o "$dbg/prog" "$prog"
id=$(arm-linux-gnueabi-readelf -n "$dbg/prog" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
mkdir -p "$dbg/root/usr/lib/debug/.build-id/${id:0:2}" "$dbg/wrong/.build-id/${id:0:2}"
cp "$dbg/prog.debug" "$dbg/root/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug"
# another build of the program (its build ID and CRC differ), under this one's names
sed 's/cost_programs: %s must be/cost_programs: %s has to be/' "$(dirname "$0")/cost_programs.c" > "$dbg/other/other.c"
arm-linux-gnueabi-gcc -marm -O2 -o "$dbg/other/prog" "$dbg/other/other.c" -lpthread
arm-linux-gnueabi-objcopy --only-keep-debug "$dbg/other/prog" "$dbg/wrong/.build-id/${id:0:2}/${id:2}.debug"
arm-linux-gnueabi-objcopy --add-gnu-debuglink="$dbg/prog.debug" "$dbg/prog" "$dbg/link/prog"
cp "$dbg/prog.debug" "$dbg/link/.debug/prog.debug"
arm-linux-gnueabi-objcopy --only-keep-debug "$dbg/other/prog" "$dbg/other/prog.debug"
mkdir -p "$dbg/badlink/.debug"
arm-linux-gnueabi-objcopy --add-gnu-debuglink="$dbg/prog.debug" "$dbg/prog" "$dbg/badlink/prog"
cp "$dbg/other/prog.debug" "$dbg/badlink/.debug/prog.debug"
# a FIFO where the debug file would be: passed over, not waited on
mkdir -p "$dbg/fifo/.build-id/${id:0:2}"
mkfifo "$dbg/fifo/.build-id/${id:0:2}/${id:2}.debug"
# program | plugin arguments | the loop's row
debug_cases=(
  "$dbg/prog||[prog]"
  "$dbg/prog|,debug_dir=$dbg/root/usr/lib/debug|main (prog)"
  "$dbg/prog|,debug_dir=$dbg/no/such/dir,debug_dir=$dbg/root/usr/lib/debug|main (prog)"
  "$dbg/prog|,debug_dir=$dbg/wrong|[prog]"
  "$dbg/prog|,debug_dir=$dbg/fifo,debug_dir=$dbg/root/usr/lib/debug|main (prog)"
  "$dbg/link/prog||main (prog)"
  "$dbg/badlink/prog||[prog]"
)
for c in "${debug_cases[@]}"; do
  IFS='|' read -r p args row <<< "$c"
  # (a run that waits on the FIFO is ended, and fails, after five minutes)
  timeout 300 qemu-arm -L "$sysroot" -plugin "$plugin,profile=$work/debug.txt,out=$work/debug.out$args" "$p" adds 100000 1 \
    || echo "cpu-check: the run of $p with$args failed or was ended"
  what="stripped ${p#"$dbg/"}${args:+ with${args//",debug_dir=$dbg/"/ debug_dir=}}"
  check "$what: the loop's row" \
        "$(awk '!/^#/ { sub(/^ *[0-9.]+% +[0-9]+ +[0-9.]+% +[0-9]+  /, ""); print; exit }' "$work/debug.txt")" "$row"
  check "$what: the rows' cycles add up" \
        "$(profile_sums "$work/debug.txt" | cut -d' ' -f2)" "$(total debug cycles)"
done

# The live record (console_cpu_live.h) ends with the run's figures.
run live ",live=$work/live.bin,clock_mhz=200,refresh_hz=50" adds 1000 4
field() { od -An -t u8 -j "$1" -N 8 "$work/live.bin" | tr -d ' '; }
check "live: the magic word" "$(od -An -t x4 -N 4 "$work/live.bin" | tr -d ' ')" 31555043
check "live: the clock" "$(field 8)" 200
check "live: the refresh" "$(field 16)" 50
check "live: the instructions" "$(field 24)" "$(total live instructions)"
check "live: the cycles" "$(field 32)" "$(total live cycles)"
check "live: the frames" "$(field 40)" 5
check "live: the frames' cycles" "$(field 48)" "$(awk -F, 'NR > 1 { c += $3 } END { print c }' "$work/live.csv")"

# Arguments the plugin refuses: QEMU stops before the program runs.
# plugin arguments | what the message says
refusals=(
  ",speed=11|unknown argument speed"
  ",caches=maybe|caches wants on or off"
  ",clock_mhz=0|clock_mhz wants a number from 1"
  ",clock_mhz=12x|clock_mhz wants a number"
  ",caches=on,dcache_ways=3|must be powers of two"
  ",caches=on,icache_size=64,icache_ways=4,icache_line=32|room for one line in each way"
  ",caches=on,dcache_miss=100001|miss penalty must be at most"
  ",frames=$work/no/such/dir/f.csv|cannot create"
  ",lonely|unknown argument lonely"
  ",live=$work/no/such/dir/live.bin|cannot create"
  ",debug_dir=a:b|debug_dir wants a folder"
  ",kernel_call_cycles=1000001|kernel_call_cycles wants a number from 0 to 1000000"
)
for r in "${refusals[@]}"; do
  IFS='|' read -r args message <<< "$r"
  if qemu-arm -L "$sysroot" -plugin "$plugin$args" "$prog" adds 1 1 > "$work/refused.err" 2>&1; then
    check "refuses '$args'" "ran" "refused"
  elif grep -qF "console_cpu: " "$work/refused.err" && grep -qF "$message" "$work/refused.err"; then
    check "refuses '$args'" "refused" "refused"
  else
    check "refuses '$args' saying '$message'" "$(head -c 300 "$work/refused.err")" "console_cpu: ...$message..."
  fi
done

echo "cpu-check: $passed passed, $failures failed"
[ "$failures" = 0 ]
