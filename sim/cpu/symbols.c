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
    return x->addr < y->addr ? -1 : x->addr > y->addr;
}

/* Maps an ARM ELF32 file and collects its function symbols, sorted. */
static int elf_load(struct elf_file *e)
{
    e->base = strrchr(e->path, '/') ? strrchr(e->path, '/') + 1 : e->path;
    const int fd = open(e->path, O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0 || st.st_size < (off_t)sizeof(Elf32_Ehdr)) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    void *m = mmap(NULL, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (m == MAP_FAILED) {
        return -1;
    }
    e->image = m;
    e->image_size = (size_t)st.st_size;
    const Elf32_Ehdr *h = m;
    const size_t size = e->image_size;
    if (memcmp(h->e_ident, ELFMAG, SELFMAG) != 0 || h->e_ident[EI_CLASS] != ELFCLASS32 ||
        h->e_ident[EI_DATA] != ELFDATA2LSB || h->e_phoff > size ||
        (size_t)h->e_phnum * sizeof(Elf32_Phdr) > size - h->e_phoff || h->e_shoff > size ||
        (size_t)h->e_shnum * sizeof(Elf32_Shdr) > size - h->e_shoff) {
        return -1;
    }
    e->phdr = (const Elf32_Phdr *)(e->image + h->e_phoff);
    e->phnum = h->e_phnum;
    const Elf32_Shdr *sh = (const Elf32_Shdr *)(e->image + h->e_shoff);
    /* the full table when the file has one, else the exported symbols */
    const Elf32_Shdr *table = NULL;
    for (unsigned i = 0; i < h->e_shnum; ++i) {
        if (sh[i].sh_type == SHT_SYMTAB || (sh[i].sh_type == SHT_DYNSYM && !table)) {
            table = &sh[i];
        }
    }
    if (!table || table->sh_link >= h->e_shnum || table->sh_offset > size ||
        table->sh_size > size - table->sh_offset) {
        return 0;
    }
    const Elf32_Shdr *strtab = &sh[table->sh_link];
    if (strtab->sh_offset > size || strtab->sh_size > size - strtab->sh_offset || strtab->sh_size == 0) {
        return 0;
    }
    const char *names = (const char *)e->image + strtab->sh_offset;
    const Elf32_Sym *sym = (const Elf32_Sym *)(e->image + table->sh_offset);
    const size_t n = table->sh_size / sizeof *sym;
    e->syms = calloc(n ? n : 1, sizeof *e->syms);
    if (!e->syms) {
        return 0;
    }
    for (size_t i = 0; i < n; ++i) {
        if (ELF32_ST_TYPE(sym[i].st_info) != STT_FUNC || sym[i].st_shndx == SHN_UNDEF ||
            sym[i].st_name >= strtab->sh_size || !memchr(names + sym[i].st_name, 0,
                                                         strtab->sh_size - sym[i].st_name)) {
            continue;
        }
        e->syms[e->n_syms++] = (struct elf_symbol){sym[i].st_value & ~1u, sym[i].st_size,
                                                   names + sym[i].st_name};
    }
    qsort(e->syms, e->n_syms, sizeof *e->syms, by_addr);
    return 0;
}

/* The function in e at file offset off, or NULL. */
static const char *elf_function(const struct elf_file *e, uint64_t off)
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
    return s->addr <= va && va < (uint64_t)s->addr + (s->size ? s->size : 1) ? s->name : NULL;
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
    strcpy(e->path, path);
    if (elf_load(e) != 0) {
        e->phnum = 0;
    }
    return e;
}

/* Reads this process's file mappings. */
void resolver_init(struct resolver *r)
{
    memset(r, 0, sizeof *r);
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
        free(r->files[i].syms);
        if (r->files[i].image) {
            munmap((void *)r->files[i].image, r->files[i].image_size);
        }
    }
    free(r->maps);
}

