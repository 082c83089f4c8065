/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
#pragma once
#include <stdint.h>

/* Caches: set-associative, least recently used line replaced. Each set
 * keeps its ways' tags in order of use, most recent first. Loads and
 * instruction fetches that miss fill a line and stall for the miss
 * penalty; a store that misses goes to the write buffer without filling a
 * line (the ARM926EJ-S data cache allocates on reads only) and costs
 * nothing. The caches are indexed by virtual address, as the ARM926EJ-S's
 * are. One pair of caches for the one core, shared by all threads. */
struct cache {
    uint32_t sets, ways, line_shift, miss_penalty;
    uint64_t *tags; /* sets x ways; 0 is an empty way, else (line number + 1) */
};

/* Sets a cache up: size, ways and line in bytes (powers of two), miss
 * penalty in cycles. -1, with the reason on standard error, for a shape
 * the model cannot take. */
int cache_init(struct cache *c, const char *name, uint64_t size, uint64_t ways, uint64_t line, uint64_t miss);

/* Looks up the line holding addr; returns 1 on a hit. On a miss the line
 * is filled when fill is set. */
int cache_access(struct cache *c, uint64_t addr, int fill);
