/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The console CPU model's state (model.c), shared by the plugin's counting
 * (console_cpu.c) and its reports (reports.c). */
#pragma once

#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "cache.h"

struct block;

/* One thread's counters (QEMU's vCPU index; a later thread may take an
 * ended thread's index, and threads past the last slot share it). */
struct thread {
    uint64_t insns, cycles;
    uint64_t i_accesses, i_misses, d_accesses, d_misses;
    struct block *last;     /* the block this thread ran last */
    struct block *before_last;
    /* the simulator's work (console_cpu.c's in_simulator) */
    uint64_t sim_insns, sim_cycles, calls;
    uint64_t sim_ret; /* where the program's call into the simulator returns, or 0 */
    int in_sim;       /* the last block was the simulator's */
    int used;
    unsigned blocks_to_pace; /* blocks until this thread checks the pace */
    unsigned checks_to_live; /* pace checks until it updates the live record */
} __attribute__((aligned(64)));

enum { kThreads = 64, kBlockSlots = 4 };

/* A translated block: its fixed costs and, for the profile, what ran it. */
struct block {
    uint64_t vaddr, end; /* first byte, one past the last instruction */
    uint32_t insns, extra;
    uint32_t jump_extra; /* a conditional jump at the end: charged when taken */
    uint64_t fallthrough;
    uint8_t sim;          /* simulator.h's kSimCode, kSimEntry */
    uint8_t ends_in_call; /* its last instruction is a BL or BLX */
    /* for the profile: its runs and the runs its ending jump was taken
     * (each costing jump_extra more), a slot for each of the first threads
     * (console_cpu.c's count); its caches' stalls */
    uint64_t execs[kBlockSlots], taken[kBlockSlots], stall_cycles;
    const char *symbol; /* QEMU's name for it (the program's own symbols) */
    const void *host;   /* where QEMU holds its code, to find a library's name */
    struct block *next;
};

struct frame {
    uint64_t insns, cycles, i_misses, d_misses;
    uint64_t wall_ns; /* at the frame's end, since the plugin started */
    uint64_t sim_insns, sim_cycles, calls; /* the simulator's, of the above */
};

/* The whole model: its settings, every thread's counters, the blocks, the
 * frames and the pace (console_cpu.c). */
struct model {
    uint64_t clock_mhz, refresh_hz;
    uint64_t kernel_call_cycles; /* the console's kernel's cost of a call the simulator stood for */
    int caches;
    struct cache icache, dcache;
    pthread_mutex_t cache_lock;
    /* the output files, created at start so that a bad path fails the run
     * at once rather than losing its figures at the end */
    FILE *out, *frames_file, *profile_file;
    char *debug_dirs; /* debug_dir= folders, ':'-separated, for the profile */
    pid_t pid;

    struct thread threads[kThreads];

    pthread_mutex_t lock; /* blocks list and frames */
    struct block *blocks;
    struct frame *frames;
    size_t n_frames, cap_frames;
    struct frame frame_start; /* the totals when the running frame began */
    uint64_t frame_cycles;    /* all closed frames' */

    /* console pace (pace=on): the program's estimated cycles are held to
     * the clock in wall time */
    int pace;
    pthread_mutex_t pace_lock;
    uint64_t start_ns, paced_ns, paced_cycles;
    int64_t ahead_ns;       /* the model's time not yet slept (<0: owed) */
    uint64_t lagged_ns;     /* wall time the PC spent behind the model */
    int saw_syscall;        /* a system call since the last check */

    struct console_cpu_live *live; /* live=FILE, mapped */
};

extern struct model g;

/* CLOCK_MONOTONIC in nanoseconds. */
uint64_t now_ns(void);

/* The whole program's totals so far. */
struct frame totals(void);

/* A frame's or the run's cycles on the console: the simulator's left out,
 * the kernel's cost of the calls it stood for put in. */
uint64_t program_cycles(const struct frame *f);

/* The files (reports.c): the frames' rows as they close, the rest at the end. */
void write_frames(FILE *f);
void write_profile(FILE *f);
void write_totals(FILE *f);
