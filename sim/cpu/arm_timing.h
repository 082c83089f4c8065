/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
#pragma once
#include <stdint.h>

/* The pipeline's extra cycles, from the instruction cycle timings ARM
 * documents for the ARM9E-S core (the ARM926EJ-S's integer core): every
 * instruction issues in one cycle unless a row says more.
 *   extra: cycles beyond the first that the instruction itself takes
 *   use1:  interlock cycles when the next instruction reads its result
 *   use2:  interlock cycles when the one after next reads it (and the next
 *          did not already wait)
 * An instruction whose condition fails is charged as if it ran, except a
 * jump that ends a block: its extra cycles count only when it was taken. */
enum insn_class {
    C_ALU,        /* data processing, shift by immediate: 1 cycle */
    C_ALU_RSHIFT, /* data processing, shift by a register: 2 cycles */
    C_JUMP,       /* B, BL, BLX, BX, data processing to pc: 3 cycles taken */
    C_MUL,        /* MUL, MLA: 2 cycles, result latency 3 */
    C_MULS,       /* MULS, MLAS: 4 cycles */
    C_MULL,       /* SMULL, UMULL, SMLAL, UMLAL: 3 cycles, result latency 4 */
    C_MULLS,      /* SMULLS, UMULLS, SMLALS, UMLALS: 5 cycles */
    C_MUL16,      /* SMULxy, SMLAxy, SMULWy, SMLAWy: 1 cycle, result latency 2 */
    C_MLAL16,     /* SMLALxy: 2 cycles, result latency 3 */
    C_LDR,        /* LDR word: 1 cycle, result latency 2 */
    C_LDRBH,      /* LDRB, LDRH, LDRSB, LDRSH: 1 cycle, result latency 3 */
    C_LDRD,       /* LDRD: 2 cycles, second register's latency 2 */
    C_LDR_PC,     /* LDR pc: 5 cycles */
    C_STR,        /* STR, STRB, STRH: 1 cycle */
    C_STRD,       /* STRD: 2 cycles */
    C_LDM,        /* LDM of n registers: n cycles (2 for one), last one latency 2 */
    C_LDM_PC,     /* LDM with pc: n + 4 cycles */
    C_STM,        /* STM of n registers: n cycles (2 for one) */
    C_SWP,        /* SWP, SWPB: 2 cycles, result latency 2 */
    C_OTHER,      /* everything else (coprocessor, status, SWI): 1 cycle */
    C_COUNT
};

struct timing {
    uint8_t extra, use1, use2;
    uint8_t jump; /* changes the pc: ends a block, counted when taken */
};

/* The table, one row per class (arm_timing.c). */
extern const struct timing kTimings[C_COUNT];

/* One decoded ARM instruction: its class, the registers it reads and
 * writes (bit r for register r), and for LDM/STM the registers moved. */
struct decoded {
    enum insn_class cls;
    uint16_t reads, writes;
    unsigned extra; /* kTimings' extra plus what depends on the operands */
    int conditional;
};

/* Decodes one ARM (not Thumb) instruction word. */
struct decoded decode_arm(uint32_t w);
