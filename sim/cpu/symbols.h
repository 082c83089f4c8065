#pragma once
#include <elf.h>
#include <stddef.h>
#include <stdint.h>

/* Names for the profile. QEMU names the functions of the program itself;
 * code in the libraries (SDL, the add-ons, the C library) is found through
 * this process's own mappings: qemu-user maps the guest's files into its
 * address space, so the file and offset that hold a block's code lead to
 * the library's ELF symbols (its full table, or the exported ones of a
 * stripped library). What no symbol covers is named after its file. */
struct elf_symbol {
    uint32_t addr, size;
    const char *name;
};

struct elf_file {
    char path[512];
    const char *base; /* the path's last part */
    const unsigned char *image;
    size_t image_size;
    const Elf32_Phdr *phdr;
    unsigned phnum;
    struct elf_symbol *syms;
    size_t n_syms;
};

enum { kFiles = 128 };

struct mapping {
    uintptr_t start, end;
    uint64_t offset;
    struct elf_file *file;
};

struct resolver {
    struct elf_file files[kFiles];
    size_t n_files;
    struct mapping *maps;
    size_t n_maps;
};

/* Reads this process's file mappings. */
void resolver_init(struct resolver *r);

/* A name for code at host address p: "function (file)", "[file]", or
 * NULL; buf holds what is made up. */
const char *resolver_name(const struct resolver *r, const void *p, char *buf, size_t len);

void resolver_free(struct resolver *r);
