/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The console CPU model's files: one row per frame (as frames close), and
 * at the program's end the profile by function and the totals (model.h). */
#include "model.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "symbols.h"

static double ms_of(uint64_t cycles) { return (double)cycles / ((double)g.clock_mhz * 1000.0); }

/* Appends the rows of the frames closed since the last call (the header
 * first) and flushes them: called as each frame closes, so that a program
 * killed outright, or ended by a signal (qemu-user then leaves without
 * running the plugin's exit), keeps every frame it showed. Called with
 * g.lock held, or at the exit. */
void write_frames(FILE *f)
{
    static size_t written;
    static int header;
    const double budget_ms = 1000.0 / (double)g.refresh_hz;
    if (!header) {
        fprintf(f, "frame,instructions,cycles,ms,budget_percent,icache_misses,dcache_misses,wall_ms,"
                   "simulator_cycles,simulator_calls,program_cycles,program_ms\n");
        header = 1;
    }
    for (; written < g.n_frames; ++written) {
        const struct frame *fr = &g.frames[written];
        const double ms = ms_of(fr->cycles);
        const uint64_t program = program_cycles(fr);
        fprintf(f, "%zu,%llu,%llu,%.4f,%.1f,%llu,%llu,%.3f,%llu,%llu,%llu,%.4f\n", written + 1,
                (unsigned long long)fr->insns, (unsigned long long)fr->cycles, ms, 100.0 * ms / budget_ms,
                (unsigned long long)fr->i_misses, (unsigned long long)fr->d_misses, (double)fr->wall_ns / 1e6,
                (unsigned long long)fr->sim_cycles, (unsigned long long)fr->calls, (unsigned long long)program,
                ms_of(program));
    }
    fflush(f);
}

struct symbol_cost {
    char *name;
    uint64_t insns, cycles;
};

static int by_name(const void *a, const void *b)
{
    return strcmp(((const struct symbol_cost *)a)->name, ((const struct symbol_cost *)b)->name);
}

static int by_cycles(const void *a, const void *b)
{
    const struct symbol_cost *x = a, *y = b;
    return x->cycles < y->cycles ? 1 : x->cycles > y->cycles ? -1 : strcmp(x->name, y->name);
}

static uint64_t sum_slots(const uint64_t *slots)
{
    uint64_t n = 0;
    for (int i = 0; i < kBlockSlots; ++i) {
        n += __atomic_load_n(&slots[i], __ATOMIC_RELAXED);
    }
    return n;
}

void write_profile(FILE *f)
{
    size_t n = 0;
    for (const struct block *b = g.blocks; b; b = b->next) {
        n += sum_slots(b->execs) != 0;
    }
    struct symbol_cost *s = calloc(n ? n : 1, sizeof *s);
    struct resolver *r = calloc(1, sizeof *r);
    if (!s || !r) {
        fprintf(stderr, "console_cpu: out of memory for the profile\n");
        free(s);
        free(r);
        return;
    }
    resolver_init(r, g.debug_dirs);
    /* one entry a block, sorted by name and merged, then by cycles */
    size_t k = 0;
    uint64_t all_insns = 0, all_cycles = 0;
    char buf[600];
    for (const struct block *b = g.blocks; b && k < n; b = b->next) {
        const uint64_t execs = sum_slots(b->execs);
        if (!execs) {
            continue;
        }
        /* the block's cost, its ending jump's extra cycles when taken */
        s[k].insns = execs * b->insns;
        s[k].cycles = execs * (b->insns + b->extra) + sum_slots(b->taken) * b->jump_extra + b->stall_cycles;
        s[k].name = strdup(b->symbol ? b->symbol : resolver_name(r, b->host, buf, sizeof buf));
        if (!s[k].name) {
            continue;
        }
        all_insns += s[k].insns;
        all_cycles += s[k].cycles;
        ++k;
    }
    resolver_free(r);
    free(r);
    qsort(s, k, sizeof *s, by_name);
    size_t m = 0;
    for (size_t i = 0; i < k; ++i) {
        if (m && strcmp(s[m - 1].name, s[i].name) == 0) {
            s[m - 1].insns += s[i].insns;
            s[m - 1].cycles += s[i].cycles;
            free(s[i].name);
        } else {
            s[m++] = s[i];
        }
    }
    qsort(s, m, sizeof *s, by_cycles);
    fprintf(f, "# The console's CPU by function: estimated cycles and instructions\n");
    fprintf(f, "# %llu instructions, %llu cycles (%.1f ms at %llu MHz)\n", (unsigned long long)all_insns,
            (unsigned long long)all_cycles, ms_of(all_cycles), (unsigned long long)g.clock_mhz);
    fprintf(f, "# %8s %14s %8s %14s  %s\n", "cycles%", "cycles", "insns%", "instructions", "function");
    for (size_t i = 0; i < m; ++i) {
        fprintf(f, "  %7.2f%% %14llu %7.2f%% %14llu  %s\n",
                all_cycles ? 100.0 * (double)s[i].cycles / (double)all_cycles : 0.0,
                (unsigned long long)s[i].cycles,
                all_insns ? 100.0 * (double)s[i].insns / (double)all_insns : 0.0,
                (unsigned long long)s[i].insns, s[i].name);
        free(s[i].name);
    }
    free(s);
}

void write_totals(FILE *f)
{
    const struct frame all = totals();
    uint64_t ia = 0, im = 0, da = 0, dm = 0;
    fprintf(f, "clock_mhz %llu\n", (unsigned long long)g.clock_mhz);
    fprintf(f, "instructions %llu\n", (unsigned long long)all.insns);
    fprintf(f, "cycles %llu\n", (unsigned long long)all.cycles);
    fprintf(f, "ms %.3f\n", ms_of(all.cycles));
    for (int i = 0; i < kThreads; ++i) {
        const struct thread *t = &g.threads[i];
        ia += t->i_accesses, im += t->i_misses, da += t->d_accesses, dm += t->d_misses;
        if (t->used) {
            fprintf(f, "thread %d instructions %llu cycles %llu\n", i, (unsigned long long)t->insns,
                    (unsigned long long)t->cycles);
        }
    }
    if (g.caches) {
        fprintf(f, "icache accesses %llu misses %llu\n", (unsigned long long)ia, (unsigned long long)im);
        fprintf(f, "dcache accesses %llu misses %llu\n", (unsigned long long)da, (unsigned long long)dm);
    }
    /* the simulator's share of the above, and the program's time without it */
    const uint64_t program = program_cycles(&all);
    fprintf(f, "simulator_instructions %llu\n", (unsigned long long)all.sim_insns);
    fprintf(f, "simulator_cycles %llu\n", (unsigned long long)all.sim_cycles);
    fprintf(f, "simulator_calls %llu\n", (unsigned long long)all.calls);
    fprintf(f, "kernel_call_cycles %llu\n", (unsigned long long)g.kernel_call_cycles);
    fprintf(f, "program_cycles %llu\n", (unsigned long long)program);
    fprintf(f, "program_ms %.3f\n", ms_of(program));
    fprintf(f, "frames %zu\n", g.n_frames);
    fprintf(f, "wall_ms %.1f\n", (double)(now_ns() - g.start_ns) / 1e6);
    if (g.pace) {
        /* how long the PC could not keep the model's pace */
        fprintf(f, "pace_lagged_ms %.1f\n", (double)g.lagged_ns / 1e6);
    }
}

