/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The console CPU model's one state (model.h), the console's defaults in
 * it, and what both the counting and the reports read of it. */
#include "model.h"

#include <time.h>

struct model g = {.clock_mhz = 533, .refresh_hz = 60, .kernel_call_cycles = 1000,
       .cache_lock = PTHREAD_MUTEX_INITIALIZER, .lock = PTHREAD_MUTEX_INITIALIZER,
       .pace_lock = PTHREAD_MUTEX_INITIALIZER};

uint64_t now_ns(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

/* The whole program's totals so far; other threads' counters are read as
 * they stand (a thread running at that moment may be a block ahead). */
struct frame totals(void)
{
    struct frame t = {0};
    for (int i = 0; i < kThreads; ++i) {
        t.insns += __atomic_load_n(&g.threads[i].insns, __ATOMIC_RELAXED);
        t.cycles += __atomic_load_n(&g.threads[i].cycles, __ATOMIC_RELAXED);
        t.i_misses += __atomic_load_n(&g.threads[i].i_misses, __ATOMIC_RELAXED);
        t.d_misses += __atomic_load_n(&g.threads[i].d_misses, __ATOMIC_RELAXED);
        t.sim_insns += __atomic_load_n(&g.threads[i].sim_insns, __ATOMIC_RELAXED);
        t.sim_cycles += __atomic_load_n(&g.threads[i].sim_cycles, __ATOMIC_RELAXED);
        t.calls += __atomic_load_n(&g.threads[i].calls, __ATOMIC_RELAXED);
    }
    return t;
}

uint64_t program_cycles(const struct frame *f)
{
    /* a thread's figures read while it runs may be a block apart */
    const uint64_t own = f->cycles > f->sim_cycles ? f->cycles - f->sim_cycles : 0;
    return own + f->calls * g.kernel_call_cycles;
}
