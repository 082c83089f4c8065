/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* Names for the console CPU model's profile (symbols.h). */
#include "symbols.h"

#include <elf.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static int by_addr(const void *a, const void *b)
{
    const struct elf_symbol *x = a, *y = b;
    if (x->addr != y->addr) {
        return x->addr < y->addr ? -1 : 1;
    }
    if (x->rank != y->rank) {
        return x->rank < y->rank ? -1 : 1;
    }
    return -strcmp(x->name, y->name); /* the first by name last, so kept */
}

/* Maps a regular file read-only; NULL if it cannot be. */
static const unsigned char *map_file(const char *path, size_t *size)
{
    /* not blocking on a FIFO that stands where a debug file was looked for */
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < (off_t)sizeof(Elf32_Ehdr)) {
        if (fd >= 0) {
            close(fd);
        }
        return NULL;
    }
    void *m = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (m == MAP_FAILED) {
        return NULL;
    }
    *size = (size_t)st.st_size;
    return m;
}

/* image's ELF32 little-endian header, its program and section header
 * tables inside the file; NULL if it is none. */
static const Elf32_Ehdr *elf_header(const unsigned char *image, size_t size)
{
    const Elf32_Ehdr *h = (const Elf32_Ehdr *)image;
    if (!image || size < sizeof *h || memcmp(h->e_ident, ELFMAG, SELFMAG) != 0 ||
        h->e_ident[EI_CLASS] != ELFCLASS32 || h->e_ident[EI_DATA] != ELFDATA2LSB || h->e_phoff > size ||
        (size_t)h->e_phnum * sizeof(Elf32_Phdr) > size - h->e_phoff || h->e_shoff > size ||
        (size_t)h->e_shnum * sizeof(Elf32_Shdr) > size - h->e_shoff) {
        return NULL;
    }
    return h;
}

static const Elf32_Shdr *sections(const unsigned char *image, const Elf32_Ehdr *h)
{
    return (const Elf32_Shdr *)(image + h->e_shoff);
}

/* A section's bytes, or NULL when it has none in the file or they lie
 * outside it. */
static const unsigned char *section_data(const unsigned char *image, size_t size, const Elf32_Shdr *sh)
{
    if (sh->sh_type == SHT_NOBITS || sh->sh_offset > size || sh->sh_size > size - sh->sh_offset) {
        return NULL;
    }
    return image + sh->sh_offset;
}

/* The section called name, or NULL. */
static const Elf32_Shdr *section_named(const unsigned char *image, size_t size, const char *name)
{
    const Elf32_Ehdr *h = elf_header(image, size);
    if (!h || h->e_shstrndx >= h->e_shnum) {
        return NULL;
    }
    const Elf32_Shdr *sh = sections(image, h);
    const char *names = (const char *)section_data(image, size, &sh[h->e_shstrndx]);
    const size_t names_size = sh[h->e_shstrndx].sh_size, len = strlen(name) + 1;
    for (unsigned i = 0; names && i < h->e_shnum; ++i) {
        if (sh[i].sh_name < names_size && names_size - sh[i].sh_name >= len &&
            memcmp(names + sh[i].sh_name, name, len) == 0) {
            return &sh[i];
        }
    }
    return NULL;
}

/* The file's GNU build ID (NT_GNU_BUILD_ID in a PT_NOTE): its length, or 0. */
static size_t build_id(const unsigned char *image, size_t size, const unsigned char **id)
{
    const Elf32_Ehdr *h = elf_header(image, size);
    if (!h) {
        return 0;
    }
    const Elf32_Phdr *ph = (const Elf32_Phdr *)(image + h->e_phoff);
    for (unsigned i = 0; i < h->e_phnum; ++i) {
        if (ph[i].p_type != PT_NOTE || ph[i].p_offset > size || ph[i].p_filesz > size - ph[i].p_offset) {
            continue;
        }
        const unsigned char *p = image + ph[i].p_offset, *end = p + ph[i].p_filesz;
        while ((size_t)(end - p) >= sizeof(Elf32_Nhdr)) {
            Elf32_Nhdr n;
            memcpy(&n, p, sizeof n);
            p += sizeof n;
            const size_t name_len = ((size_t)n.n_namesz + 3) & ~(size_t)3;
            const size_t desc_len = ((size_t)n.n_descsz + 3) & ~(size_t)3;
            if (name_len > (size_t)(end - p) || desc_len > (size_t)(end - p) - name_len) {
                break;
            }
            if (n.n_type == NT_GNU_BUILD_ID && n.n_namesz == 4 && memcmp(p, "GNU", 4) == 0 && n.n_descsz >= 2 &&
                n.n_descsz <= 64) {
                *id = p + name_len;
                return n.n_descsz;
            }
            p += name_len + desc_len;
        }
    }
    return 0;
}

/* CRC-32 as .gnu_debuglink has it (ISO 3309, as zlib's crc32). */
static uint32_t crc32_of(const unsigned char *p, size_t n)
{
    static uint32_t table[256];
    if (!table[1]) {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            }
            table[i] = c;
        }
    }
    uint32_t c = 0xffffffffu;
    for (size_t i = 0; i < n; ++i) {
        c = table[(c ^ p[i]) & 0xff] ^ (c >> 8);
    }
    return c ^ 0xffffffffu;
}

/* The first section of type type with at least one symbol, or NULL. */
static const Elf32_Shdr *symbol_table(const unsigned char *image, size_t size, unsigned type)
{
    const Elf32_Ehdr *h = elf_header(image, size);
    for (unsigned i = 0; h && i < h->e_shnum; ++i) {
        const Elf32_Shdr *sh = &sections(image, h)[i];
        if (sh->sh_type == type && sh->sh_size >= sizeof(Elf32_Sym)) {
            return sh;
        }
    }
    return NULL;
}

/* Takes path as e's debug file if it is an ELF32 file with a full symbol
 * table that belongs to e: the same build ID when both have one, and the
 * CRC .gnu_debuglink gave when crc is not NULL. */
static void try_debug_file(struct elf_file *e, const char *path, const uint32_t *crc)
{
    size_t size = 0;
    const unsigned char *m = strcmp(path, e->path) ? map_file(path, &size) : NULL;
    if (!m) {
        return;
    }
    const unsigned char *id = NULL, *debug_id = NULL;
    const size_t id_len = build_id(e->image, e->image_size, &id);
    const size_t debug_id_len = build_id(m, size, &debug_id);
    const int same = !id_len || !debug_id_len || (id_len == debug_id_len && !memcmp(id, debug_id, id_len));
    if (!same || !symbol_table(m, size, SHT_SYMTAB) || (crc && crc32_of(m, size) != *crc)) {
        munmap((void *)m, size);
        return;
    }
    e->debug_image = m;
    e->debug_size = size;
}

/* Finds e's separate debug file: by its build ID under each debug folder,
 * else by its .gnu_debuglink, beside it or in .debug/ beside it. */
static void find_debug_file(struct elf_file *e, const char *debug_dirs)
{
    char path[1024], hex[129];
    const unsigned char *id = NULL;
    const size_t id_len = build_id(e->image, e->image_size, &id);
    for (size_t i = 0; i < id_len; ++i) {
        snprintf(hex + 2 * i, 3, "%02x", id[i]);
    }
    for (const char *d = debug_dirs ? debug_dirs : ""; id_len && *d && !e->debug_image;) {
        const size_t dlen = strcspn(d, ":");
        const int n = snprintf(path, sizeof path, "%.*s/.build-id/%.2s/%s.debug", (int)dlen, d, hex, hex + 2);
        if (dlen && n > 0 && (size_t)n < sizeof path) {
            try_debug_file(e, path, NULL);
        }
        d += dlen + (d[dlen] == ':');
    }
    const Elf32_Shdr *link = section_named(e->image, e->image_size, ".gnu_debuglink");
    const char *name = link ? (const char *)section_data(e->image, e->image_size, link) : NULL;
    if (e->debug_image || !name) {
        return;
    }
    /* the file's name, NUL-padded to four bytes, then its CRC */
    const size_t name_len = strnlen(name, link->sh_size), crc_at = (name_len + 4) & ~(size_t)3;
    if (name_len == 0 || crc_at > link->sh_size || link->sh_size - crc_at < 4 || memchr(name, '/', name_len)) {
        return;
    }
    uint32_t crc;
    memcpy(&crc, name + crc_at, sizeof crc);
    const char *slash = strrchr(e->path, '/');
    const int dir_len = slash ? (int)(slash - e->path) : 1;
    const char *dir = slash ? e->path : ".";
    static const char *const formats[2] = {"%.*s/%.*s", "%.*s/.debug/%.*s"};
    for (int i = 0; i < 2 && !e->debug_image; ++i) {
        const int n = snprintf(path, sizeof path, formats[i], dir_len, dir, (int)name_len, name);
        if (n > 0 && (size_t)n < sizeof path) {
            try_debug_file(e, path, &crc);
        }
    }
}

/* Collects the function symbols of a table of image, sorted by address,
 * one name an address: a sized one before one without a size, then one
 * without a version (name@VERSION), then global before weak before local
 * (malloc, not __libc_malloc), then the first by name. */
static void collect_functions(struct elf_file *e, const unsigned char *image, size_t size, const Elf32_Shdr *table)
{
    const Elf32_Ehdr *h = elf_header(image, size);
    if (!h || table->sh_link >= h->e_shnum || !section_data(image, size, table)) {
        return;
    }
    const Elf32_Shdr *strtab = &sections(image, h)[table->sh_link];
    const char *names = (const char *)section_data(image, size, strtab);
    if (!names || strtab->sh_size == 0) {
        return;
    }
    const unsigned char *sym = image + table->sh_offset;
    const size_t n = table->sh_size / sizeof(Elf32_Sym);
    e->syms = calloc(n ? n : 1, sizeof *e->syms);
    if (!e->syms) {
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        Elf32_Sym s;
        memcpy(&s, sym + i * sizeof s, sizeof s);
        if (ELF32_ST_TYPE(s.st_info) != STT_FUNC || s.st_shndx == SHN_UNDEF || s.st_name >= strtab->sh_size ||
            !memchr(names + s.st_name, 0, strtab->sh_size - s.st_name)) {
            continue;
        }
        const unsigned bind = ELF32_ST_BIND(s.st_info);
        const unsigned rank = (s.st_size != 0) * 8u + !strchr(names + s.st_name, '@') * 4u +
                              (bind == STB_GLOBAL ? 2u : bind == STB_WEAK ? 1u : 0u);
        e->syms[e->n_syms++] = (struct elf_symbol){s.st_value & ~1u, s.st_size, names + s.st_name, rank};
    }
    qsort(e->syms, e->n_syms, sizeof *e->syms, by_addr);
    size_t kept = 0;
    for (size_t i = 0; i < e->n_syms; ++i) {
        if (kept && e->syms[kept - 1].addr == e->syms[i].addr) {
            --kept; /* the later one is preferred */
        }
        e->syms[kept++] = e->syms[i];
    }
    e->n_syms = kept;
}

/* Maps an ARM ELF32 file and collects its function symbols: its own full
 * table, else its debug file's, else its exported ones. */
static int elf_load(struct elf_file *e, const char *debug_dirs)
{
    e->base = strrchr(e->path, '/') ? strrchr(e->path, '/') + 1 : e->path;
    e->image = map_file(e->path, &e->image_size);
    const Elf32_Ehdr *h = elf_header(e->image, e->image_size);
    if (!h) {
        return -1;
    }
    e->phdr = (const Elf32_Phdr *)(e->image + h->e_phoff);
    e->phnum = h->e_phnum;
    const Elf32_Shdr *table = symbol_table(e->image, e->image_size, SHT_SYMTAB);
    if (table) {
        collect_functions(e, e->image, e->image_size, table);
        return 0;
    }
    find_debug_file(e, debug_dirs);
    if (e->debug_image) {
        collect_functions(e, e->debug_image, e->debug_size, symbol_table(e->debug_image, e->debug_size, SHT_SYMTAB));
    } else if ((table = symbol_table(e->image, e->image_size, SHT_DYNSYM))) {
        collect_functions(e, e->image, e->image_size, table);
    }
    return 0;
}

/* The function symbol in e at file offset off, or NULL. */
static const struct elf_symbol *elf_symbol_at(const struct elf_file *e, uint64_t off)
{
    uint64_t va = 0;
    int found = 0;
    for (unsigned i = 0; i < e->phnum && !found; ++i) {
        const Elf32_Phdr *p = &e->phdr[i];
        if (p->p_type == PT_LOAD && off >= p->p_offset && off < (uint64_t)p->p_offset + p->p_filesz) {
            va = off - p->p_offset + p->p_vaddr;
            found = 1;
        }
    }
    if (!found || !e->n_syms) {
        return NULL;
    }
    size_t lo = 0, hi = e->n_syms; /* the last symbol at or below va */
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        if (e->syms[mid].addr <= va) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    const struct elf_symbol *s = &e->syms[lo];
    return s->addr <= va && va < (uint64_t)s->addr + (s->size ? s->size : 1) ? s : NULL;
}

static const char *elf_function(const struct elf_file *e, uint64_t off)
{
    const struct elf_symbol *s = elf_symbol_at(e, off);
    return s ? s->name : NULL;
}

int elf_file_load(struct elf_file *e, const char *path, const char *debug_dirs)
{
    memset(e, 0, sizeof *e);
    if (strlen(path) >= sizeof e->path) {
        return -1;
    }
    strcpy(e->path, path);
    if (elf_load(e, debug_dirs) != 0) {
        e->phnum = 0;
        return -1;
    }
    return 0;
}

const char *elf_exported_at(const struct elf_file *e, uint64_t off)
{
    const struct elf_symbol *s = elf_symbol_at(e, off);
    uint64_t va = 0;
    for (unsigned i = 0; s && i < e->phnum; ++i) {
        const Elf32_Phdr *p = &e->phdr[i];
        if (p->p_type == PT_LOAD && off >= p->p_offset && off < (uint64_t)p->p_offset + p->p_filesz) {
            va = off - p->p_offset + p->p_vaddr;
        }
    }
    return s && s->addr == va && (s->rank & 3u) != 0 ? s->name : NULL;
}

void elf_file_free(struct elf_file *e)
{
    free(e->syms);
    if (e->image) {
        munmap((void *)e->image, e->image_size);
    }
    if (e->debug_image) {
        munmap((void *)e->debug_image, e->debug_size);
    }
    memset(e, 0, sizeof *e);
}

static struct elf_file *resolver_file(struct resolver *r, const char *path)
{
    for (size_t i = 0; i < r->n_files; ++i) {
        if (strcmp(r->files[i].path, path) == 0) {
            return &r->files[i];
        }
    }
    if (r->n_files == kFiles || strlen(path) >= sizeof r->files[0].path) {
        return NULL;
    }
    struct elf_file *e = &r->files[r->n_files++];
    elf_file_load(e, path, r->debug_dirs);
    return e;
}

/* Reads this process's file mappings. */
void resolver_init(struct resolver *r, const char *debug_dirs)
{
    memset(r, 0, sizeof *r);
    r->debug_dirs = debug_dirs;
    FILE *f = fopen("/proc/self/maps", "r");
    if (!f) {
        return;
    }
    char line[1024];
    size_t cap = 0;
    while (fgets(line, sizeof line, f)) {
        unsigned long long start, end, offset;
        int path_at = 0;
        if (sscanf(line, "%llx-%llx %*s %llx %*s %*s %n", &start, &end, &offset, &path_at) < 3 ||
            !path_at || line[path_at] != '/') {
            continue;
        }
        line[strcspn(line, "\n")] = '\0';
        struct elf_file *e = resolver_file(r, line + path_at);
        if (!e) {
            continue;
        }
        if (r->n_maps == cap) {
            cap = cap ? cap * 2 : 64;
            struct mapping *m = realloc(r->maps, cap * sizeof *m);
            if (!m) {
                break;
            }
            r->maps = m;
        }
        r->maps[r->n_maps++] = (struct mapping){(uintptr_t)start, (uintptr_t)end, offset, e};
    }
    fclose(f);
}

/* A name for code at host address p: "function (file)", "[file]", or
 * "[unknown]". Written into buf. */
const char *resolver_name(const struct resolver *r, const void *p, char *buf, size_t len)
{
    const uintptr_t a = (uintptr_t)p;
    for (size_t i = 0; p && i < r->n_maps; ++i) {
        const struct mapping *m = &r->maps[i];
        if (a >= m->start && a < m->end) {
            const char *fn = elf_function(m->file, a - m->start + m->offset);
            if (fn) {
                snprintf(buf, len, "%s (%s)", fn, m->file->base);
            } else {
                snprintf(buf, len, "[%s]", m->file->base);
            }
            return buf;
        }
    }
    return "[unknown]";
}

void resolver_free(struct resolver *r)
{
    for (size_t i = 0; i < r->n_files; ++i) {
        elf_file_free(&r->files[i]);
    }
    free(r->maps);
}

