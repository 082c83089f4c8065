/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
#pragma once
#include <elf.h>
#include <stddef.h>
#include <stdint.h>

/* Names for the profile. QEMU names the functions of the program itself;
 * code in the libraries (SDL, the add-ons, the C library) is found through
 * this process's own mappings: qemu-user maps the guest's files into its
 * address space, so the file and offset that hold a block's code lead to
 * the library's ELF symbols. Of those, the first found of:
 *   - the file's own full table (an unstripped library);
 *   - the full table of its separate debug file, as Debian's debug
 *     packages lay them out: DIR/.build-id/xx/yyyy.debug by the file's
 *     build ID under each debug folder DIR given (a sysroot's
 *     usr/lib/debug), or the file its .gnu_debuglink names, beside it or
 *     in .debug/ beside it, whose CRC must match;
 *   - the exported symbols of the stripped file.
 * What no symbol covers is named after its file. */
struct elf_symbol {
    uint32_t addr, size;
    const char *name;
    unsigned rank; /* of the names at one address, the highest is kept */
};

struct elf_file {
    char path[512];
    const char *base; /* the path's last part */
    const unsigned char *image;
    size_t image_size;
    const unsigned char *debug_image; /* its separate debug file, when one was read */
    size_t debug_size;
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
    const char *debug_dirs; /* debug folders, separated by ':' (may be NULL) */
};

/* Reads this process's file mappings; debug_dirs (':'-separated, or NULL)
 * are the folders searched for separate debug files. */
void resolver_init(struct resolver *r, const char *debug_dirs);

/* A name for code at host address p: "function (file)", "[file]", or
 * NULL; buf holds what is made up. */
const char *resolver_name(const struct resolver *r, const void *p, char *buf, size_t len);

void resolver_free(struct resolver *r);

/* One file's function symbols as the profile reads them (e is filled in;
 * free it with elf_file_free): 0 if it is an ELF32 file. */
int elf_file_load(struct elf_file *e, const char *path, const char *debug_dirs);

/* The name of the exported (global or weak) function that starts exactly
 * at file offset off of e, or NULL. */
const char *elf_exported_at(const struct elf_file *e, uint64_t off);

void elf_file_free(struct elf_file *e);
