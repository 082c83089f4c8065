/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The console CPU plugin's running figures, for the launcher and the live
 * window: the plugin (live=FILE) creates FILE one page long and keeps this
 * record at its start up to date, at every frame and every few thousand
 * blocks; readers map it read-only and take differences over time. Each
 * field is written whole (aligned 64-bit stores); fields are not updated
 * together, so a reader may see one a moment ahead of another. */
#ifndef CONSOLE_CPU_LIVE_H
#define CONSOLE_CPU_LIVE_H

#include <stdint.h>

#define CONSOLE_CPU_LIVE_MAGIC 0x31555043u /* "CPU1" */

struct console_cpu_live {
    uint32_t magic;         /* CONSOLE_CPU_LIVE_MAGIC once the plugin runs */
    uint32_t pace;          /* 1: console pace is on */
    uint64_t clock_mhz;     /* the model's clock */
    uint64_t refresh_hz;    /* a frame's budget is one refresh */
    uint64_t instructions;  /* all threads, so far */
    uint64_t cycles;        /* estimated, all threads, so far */
    uint64_t frames;        /* frames closed so far */
    uint64_t frame_cycles;  /* the closed frames' estimated cycles */
    uint64_t wall_ns;       /* since the plugin started, at the last update */
    uint64_t lagged_ns;     /* console pace: wall time the PC fell behind */
};

#ifdef __cplusplus
static_assert(sizeof(console_cpu_live) == 72, "the record the plugin writes");
#else
_Static_assert(sizeof(struct console_cpu_live) == 72, "the record readers map");
#endif

#endif
