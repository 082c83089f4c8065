/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* A QEMU TCG plugin that counts the guest instructions a run executes: at
 * translation, each block gets an inline add of its instruction count to one
 * counter; at exit the total is written out.
 *
 *   qemu-arm -plugin libicount.so[,out=FILE][,blocks=FILE] PROGRAM...
 *
 * writes "instructions N" to FILE (default: standard error).  One counter for
 * all threads: the programs measured here run one.  With blocks=FILE it also
 * writes, for each translated block, "ADDRESS INSTRUCTIONS TIMES" (guest
 * address in hex), to find where a loop spends its instructions.
 *
 * QEMU's plugin interface (version 1, as Debian's QEMU 7.2 accepts it), the
 * few calls used here, declared from QEMU's plugin documentation. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef uint64_t qemu_plugin_id_t;
typedef struct qemu_info_t qemu_info_t;
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);

void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op,
                                              void *ptr, uint64_t imm);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
uint64_t qemu_plugin_tb_vaddr(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);

#define PLUGIN_EXPORT __attribute__((visibility("default")))

PLUGIN_EXPORT int qemu_plugin_version = 1;

static uint64_t instructions;
static char out_path[4096];
static char blocks_path[4096];

struct block {
    uint64_t address, insns, times;
    struct block *next;
};
static struct block *blocks;

static void on_translate(qemu_plugin_id_t id, struct qemu_plugin_tb *tb)
{
    (void)id;
    qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &instructions,
                                             qemu_plugin_tb_n_insns(tb));
    if (blocks_path[0]) {
        struct block *b = calloc(1, sizeof *b);
        if (b) {
            b->address = qemu_plugin_tb_vaddr(tb);
            b->insns = qemu_plugin_tb_n_insns(tb);
            b->next = blocks;
            blocks = b;
            qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &b->times, 1);
        }
    }
}

static void write_blocks(void)
{
    FILE *f = fopen(blocks_path, "w");
    if (!f) {
        fprintf(stderr, "icount: cannot write %s\n", blocks_path);
        return;
    }
    for (const struct block *b = blocks; b; b = b->next) {
        fprintf(f, "%llx %llu %llu\n", (unsigned long long)b->address, (unsigned long long)b->insns,
                (unsigned long long)b->times);
    }
    fclose(f);
}

static void at_exit(qemu_plugin_id_t id, void *userdata)
{
    (void)id;
    (void)userdata;
    FILE *f = out_path[0] ? fopen(out_path, "w") : stderr;
    if (!f) {
        fprintf(stderr, "icount: cannot write %s\n", out_path);
        return;
    }
    fprintf(f, "instructions %llu\n", (unsigned long long)instructions);
    if (f != stderr) {
        fclose(f);
    }
    if (blocks_path[0]) {
        write_blocks();
    }
}

PLUGIN_EXPORT int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info, int argc,
                                      char **argv)
{
    (void)info;
    for (int i = 0; i < argc; ++i) {
        if (strncmp(argv[i], "out=", 4) == 0 && strlen(argv[i] + 4) < sizeof out_path) {
            strcpy(out_path, argv[i] + 4);
        } else if (strncmp(argv[i], "blocks=", 7) == 0 && strlen(argv[i] + 7) < sizeof blocks_path) {
            strcpy(blocks_path, argv[i] + 7);
        } else {
            fprintf(stderr, "icount: unknown argument %s (known: out=FILE, blocks=FILE)\n", argv[i]);
            return -1;
        }
    }
    qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
    qemu_plugin_register_atexit_cb(id, at_exit, NULL);
    return 0;
}
