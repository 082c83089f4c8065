/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The console CPU model's caches (cache.h). */
#include "cache.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Models a set-associative cache by its tags alone, holding no data. cache_init checks the shape
   and derives the set count and line shift (16384 bytes, 4 ways and 32-byte lines give 128 sets
   and a shift of 5), and it must succeed before cache_access is called. Neither function takes a
   lock, so threads sharing a cache need one around each access. */
int cache_init(struct cache *c, const char *name, uint64_t size, uint64_t ways, uint64_t line,
                      uint64_t miss)
{
    const int pow2 = size && ways && line && !(size & (size - 1)) && !(ways & (ways - 1)) &&
                     !(line & (line - 1));
    /* The limits on line and ways are tested first, so ways * line cannot overflow in the last
       test. */
    if (!pow2 || line < 4 || line > 4096 || ways > 64 || size > (64u << 20) || size < ways * line) {
        fprintf(stderr,
                "console_cpu: the %s cache's size (%llu), ways (%llu) and line (%llu) must be powers "
                "of two, with a line of 4 to 4096 bytes, at most 64 ways, at most 64 MiB, and room "
                "for one line in each way\n",
                name, (unsigned long long)size, (unsigned long long)ways, (unsigned long long)line);
        return -1;
    }
    if (miss > 100000) {
        fprintf(stderr, "console_cpu: the %s cache's miss penalty must be at most 100000 cycles, got %llu\n",
                name, (unsigned long long)miss);
        return -1;
    }
    c->ways = (uint32_t)ways;
    c->sets = (uint32_t)(size / (ways * line));
    c->line_shift = (uint32_t)__builtin_ctzll(line);
    c->miss_penalty = (uint32_t)miss;
    c->tags = calloc((size_t)c->sets * c->ways, sizeof *c->tags);
    if (!c->tags) {
        fprintf(stderr, "console_cpu: out of memory for the %s cache\n", name);
        return -1;
    }
    return 0;
}

int cache_access(struct cache *c, uint64_t addr, int fill)
{
    const uint64_t lineno = addr >> c->line_shift;
    uint64_t *set = c->tags + (size_t)(lineno % c->sets) * c->ways;
    const uint64_t tag = lineno + 1;
    uint32_t i = 0;
    while (i < c->ways && set[i] != tag) {
        ++i;
    }
    const int hit = i < c->ways;
    if (!hit && !fill) {
        return 0;
    }
    /* move the way to the front; on a miss the last (least recent) goes */
    uint32_t from = hit ? i : c->ways - 1;
    /* A hit at index 2 shifts entries 0 and 1 over its old slot; later entries keep their places. */
    memmove(set + 1, set, from * sizeof *set);
    set[0] = tag;
    return hit;
}

