// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The program's clock (ProgramClock in the session state): what the
// interposer hands the program for the time, and how long its sleeps last,
// while the live window pauses it or runs it faster or slower than real
// time. Real time until the window changes it.
#pragma once

#include <atomic>
#include <cstdint>

#include "state.hpp"

namespace consolesim {

inline uint32_t clock_quarters(uint32_t q) { return q == 0 ? 4 : q; }

struct ClockReading {
  int64_t program;   // the program's monotonic time at `real`
  uint32_t quarters; // its speed now
  bool paused;
};

// The program's monotonic time at the real monotonic time `real`.
inline ClockReading read_program_clock(const ProgramClock& c, int64_t real) {
  for (;;) {
    const uint32_t s = c.seq.load(std::memory_order_acquire);
    if (s & 1) continue;
    const volatile ProgramClock& v = c;
    const uint32_t changed = v.changed, q = clock_quarters(v.quarters), paused = v.paused;
    const int64_t ar = v.anchor_real, ap = v.anchor_program;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (c.seq.load(std::memory_order_relaxed) != s) continue;
    if (!changed) return {real, 4, false};
    if (paused) return {ap, q, true};
    return {ap + (real - ar) * int64_t{q} / 4, q, false};
  }
}

// Whether the program's clock may differ from real time at all: false
// costs the interposer nothing more than this load.
inline bool program_clock_changed(const ProgramClock& c) {
  return reinterpret_cast<const volatile uint32_t&>(c.changed) != 0;
}

// Sets the speed and the pause from real time `real` on (one writer: the
// window). The program's time goes on from where it is, without a jump.
inline void set_program_clock(ProgramClock& c, int64_t real, uint32_t quarters, bool paused) {
  const int64_t program = read_program_clock(c, real).program;
  c.seq.fetch_add(1, std::memory_order_acq_rel);
  std::atomic_thread_fence(std::memory_order_release);
  volatile ProgramClock& v = c;
  v.anchor_real = real;
  v.anchor_program = program;
  v.quarters = quarters;
  v.paused = paused ? 1 : 0;
  v.changed = 1;
  c.seq.fetch_add(1, std::memory_order_release);
}

// A program's span of `ns` in real nanoseconds at speed `quarters`, and
// back.
inline int64_t to_real_span(int64_t ns, uint32_t quarters) { return ns * 4 / int64_t{clock_quarters(quarters)}; }
inline int64_t to_program_span(int64_t ns, uint32_t quarters) { return ns * int64_t{clock_quarters(quarters)} / 4; }

}  // namespace consolesim
