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
    uint64_t jump_extra;    /* extra cycles of the jump ending the last block */
    uint64_t fallthrough;   /* where that block continues when the jump is not taken */
    int used;
    unsigned blocks_to_pace; /* blocks until this thread checks the pace */
    unsigned checks_to_live; /* pace checks until it updates the live record */
} __attribute__((aligned(64)));

enum { kThreads = 64 };

/* A translated block: its fixed costs and, for the profile, what ran it. */
struct block {
    uint64_t vaddr, end; /* first byte, one past the last instruction */
    uint32_t insns, extra;
    uint32_t jump_extra; /* a conditional jump at the end: charged when taken */
    uint64_t fallthrough;
    /* for the profile; two threads running one block at the same moment
     * may lose an execution here (the threads' own counters lose nothing) */
    uint64_t execs, stall_cycles;
    const char *symbol; /* QEMU's name for it (the program's own symbols) */
    const void *host;   /* where QEMU holds its code, to find a library's name */
    struct block *next;
};

struct frame {
    uint64_t insns, cycles, i_misses, d_misses;
    uint64_t wall_ns; /* at the frame's end, since the plugin started */
};

/* The whole model: its settings, every thread's counters, the blocks, the
 * frames and the pace (console_cpu.c). */
struct model {
    uint64_t clock_mhz, refresh_hz;
    int caches;
    struct cache icache, dcache;
    pthread_mutex_t cache_lock;
    /* the output files, created at start so that a bad path fails the run
     * at once rather than losing its figures at the end */
    FILE *out, *frames_file, *profile_file;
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

/* The files (reports.c): the frames' rows as they close, the rest at the end. */
void write_frames(FILE *f);
void write_profile(FILE *f);
void write_totals(FILE *f);
