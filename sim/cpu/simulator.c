/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The interposer's code in this process (simulator.h). qemu-user maps the
 * guest's files into its own address space, so the host address of a
 * block's code lies in a mapping of /proc/self/maps; the interposer's
 * mappings are the file called libconsolesim.so. */
#include "simulator.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "symbols.h"

static const char kInterposer[] = "libconsolesim.so";

struct range {
    uintptr_t start, end;
    uint64_t offset;
    int interposer;
};

static struct {
    struct range *ranges;
    size_t n, cap;
    struct elf_file elf; /* the interposer's symbols, for its entries */
    int elf_loaded;
} s;

static const struct range *find(uintptr_t a)
{
    for (size_t i = 0; i < s.n; ++i) {
        if (a >= s.ranges[i].start && a < s.ranges[i].end) {
            return &s.ranges[i];
        }
    }
    return NULL;
}

/* Reads the mappings anew. Inaccessible ones (qemu's reserve of the guest's
 * address space) are left out: a file may be mapped over them later. */
static void read_maps(void)
{
    FILE *f = fopen("/proc/self/maps", "r");
    if (!f) {
        return;
    }
    s.n = 0;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        unsigned long long start, end, offset;
        char perms[8];
        int path_at = 0;
        if (sscanf(line, "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &path_at) < 4 ||
            strncmp(perms, "---", 3) == 0) {
            continue;
        }
        line[strcspn(line, "\n")] = '\0';
        const char *path = path_at ? line + path_at : "";
        const char *base = strrchr(path, '/') ? strrchr(path, '/') + 1 : path;
        const int interposer = *path == '/' && strcmp(base, kInterposer) == 0;
        if (s.n == s.cap) {
            const size_t cap = s.cap ? s.cap * 2 : 256;
            struct range *r = realloc(s.ranges, cap * sizeof *r);
            if (!r) {
                break;
            }
            s.ranges = r;
            s.cap = cap;
        }
        s.ranges[s.n++] = (struct range){(uintptr_t)start, (uintptr_t)end, offset, interposer};
        if (interposer && !s.elf_loaded) {
            s.elf_loaded = elf_file_load(&s.elf, path, NULL) == 0 ? 1 : -1;
        }
    }
    fclose(f);
}

unsigned simulator_code(const void *p)
{
    const uintptr_t a = (uintptr_t)p;
    const struct range *r = p ? find(a) : NULL;
    if (p && !r) {
        read_maps();
        r = find(a);
    }
    if (!r || !r->interposer) {
        return 0;
    }
    const char *name = s.elf_loaded == 1 ? elf_exported_at(&s.elf, a - r->start + r->offset) : NULL;
    if (!name || strncmp(name, "SDL_", 4) == 0 || strcmp(name, "_init") == 0 || strcmp(name, "_fini") == 0) {
        return kSimCode;
    }
    return kSimCode | kSimEntry;
}

void simulator_free(void)
{
    if (s.elf_loaded == 1) {
        elf_file_free(&s.elf);
    }
    free(s.ranges);
    memset(&s, 0, sizeof s);
}
