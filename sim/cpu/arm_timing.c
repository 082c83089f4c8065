/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The ARM9E-S pipeline's extra cycles (arm_timing.h) and the decoder that
 * classes an ARM instruction word and names the registers it reads and
 * writes. */
#include "arm_timing.h"

/* Sorts an ARM instruction word into a timing class, with masks of the registers it reads and
   writes. The tests in decode_arm run from narrow bit patterns to wide ones, so their order
   matters: a later mask would also accept many words an earlier one has claimed. Operand-dependent
   cycles go into extra first, and the class's row is added at the end. The interlock columns are
   left to the caller, which compares one instruction's reads with earlier writes. */
const struct timing kTimings[C_COUNT] = {
    [C_ALU] = {0, 0, 0, 0},    [C_ALU_RSHIFT] = {1, 0, 0, 0}, [C_JUMP] = {2, 0, 0, 1},
    [C_MUL] = {1, 1, 0, 0},    [C_MULS] = {3, 0, 0, 0},       [C_MULL] = {2, 1, 0, 0},
    [C_MULLS] = {4, 0, 0, 0},  [C_MUL16] = {0, 1, 0, 0},      [C_MLAL16] = {1, 1, 0, 0},
    [C_LDR] = {0, 1, 0, 0},    [C_LDRBH] = {0, 2, 1, 0},      [C_LDRD] = {1, 1, 0, 0},
    [C_LDR_PC] = {4, 0, 0, 1}, [C_STR] = {0, 0, 0, 0},        [C_STRD] = {1, 0, 0, 0},
    [C_LDM] = {0, 1, 0, 0},    [C_LDM_PC] = {4, 0, 0, 1},     [C_STM] = {0, 0, 0, 0},
    [C_SWP] = {1, 1, 0, 0},    [C_OTHER] = {0, 0, 0, 0},
};

/* The mask wraps register 16 to 0, so bit(rd + 1) stays within the 16-bit set. */
static uint16_t bit(uint32_t reg) { return (uint16_t)(1u << (reg & 15)); }

struct decoded decode_arm(uint32_t w)
{
    const uint32_t cond = w >> 28;
    const uint32_t rn = (w >> 16) & 15, rd = (w >> 12) & 15, rs = (w >> 8) & 15, rm = w & 15;
    struct decoded d = {C_OTHER, 0, 0, 0, cond != 14 && cond != 15};

    if (cond == 15) {
        /* the unconditional space: BLX to an immediate, PLD and the rest */
        if ((w & 0x0e000000) == 0x0a000000) {
            d.cls = C_JUMP;
        }
    } else if ((w & 0x0ffffff0) == 0x012fff10 || (w & 0x0ffffff0) == 0x012fff30) {
        /* Has to be caught before the status and CLZ test below, whose mask also matches these
           words. */
        d.cls = C_JUMP; /* BX, BLX register */
        d.reads = bit(rm);
    } else if ((w & 0x0fc000f0) == 0x00000090) {
        d.cls = (w & (1u << 20)) ? C_MULS : C_MUL; /* MUL, MLA: Rd in 19..16 */
        /* Multiplies hold the accumulator in bits 15..12, so rd is a source here, read only when
           bit 21 asks for accumulation. */
        d.reads = bit(rm) | bit(rs) | ((w & (1u << 21)) ? bit(rd) : 0);
        d.writes = bit(rn);
    } else if ((w & 0x0f8000f0) == 0x00800090) {
        d.cls = (w & (1u << 20)) ? C_MULLS : C_MULL; /* long multiplies */
        d.reads = bit(rm) | bit(rs) | ((w & (1u << 21)) ? bit(rn) | bit(rd) : 0);
        d.writes = bit(rn) | bit(rd);
    } else if ((w & 0x0fb00ff0) == 0x01000090) {
        d.cls = C_SWP;
        d.reads = bit(rn) | bit(rm);
        d.writes = bit(rd);
    } else if ((w & 0x0f900090) == 0x01000080) {
        const uint32_t op = (w >> 21) & 3; /* signed halfword multiplies */
        d.cls = op == 2 ? C_MLAL16 : C_MUL16;
        d.reads = bit(rm) | bit(rs);
        if (op == 2) {
            d.reads |= bit(rn) | bit(rd);
            d.writes = bit(rn) | bit(rd);
        } else {
            /* Only SMLAxy (op 0) and SMLAWy (op 1, bit 5 clear) add an accumulator. */
            d.reads |= (op == 3 || (op == 1 && (w & (1u << 5)))) ? 0 : bit(rd);
            d.writes = bit(rn);
        }
    } else if ((w & 0x0e000090) == 0x00000090 && (w & 0x60) != 0) {
        /* halfword, signed byte and doubleword transfers */
        const int load = (w >> 20) & 1, sh = (w >> 5) & 3;
        d.reads = bit(rn) | ((w & (1u << 22)) ? 0 : bit(rm));
        if (load) {
            d.cls = C_LDRBH;
            d.writes = bit(rd);
        } else if (sh == 2) {
            /* LDRD is encoded with the load bit clear: 0xe1c020d0 has sh 2, reads r0 and writes r2
               and r3. */
            d.cls = C_LDRD;
            d.writes = bit(rd) | bit(rd + 1);
        } else if (sh == 3) {
            d.cls = C_STRD;
            d.reads |= bit(rd) | bit(rd + 1);
        } else {
            d.cls = C_STR;
            d.reads |= bit(rd);
        }
    } else if ((w & 0x0f900000) == 0x01000000) {
        /* These are the compare opcodes with the S bit clear, so they must be taken before data
           processing. */
        d.cls = C_OTHER; /* MRS, MSR, CLZ, saturating arithmetic */
        d.reads = bit(rm) | bit(rn);
        d.writes = bit(rd);
    } else if ((w & 0x0c000000) == 0x00000000) {
        const uint32_t op = (w >> 21) & 15;
        const int compare = op >= 8 && op <= 11, move = op == 13 || op == 15;
        const int rshift = !(w & (1u << 25)) && (w & 0x10);
        /* 0xe0810312 (ADD r0, r1, r2, LSL r3) reads r1, r2 and r3, a mask of 0x000e. */
        d.reads = (move ? 0 : bit(rn)) | ((w & (1u << 25)) ? 0 : bit(rm)) | (rshift ? bit(rs) : 0);
        d.writes = compare ? 0 : bit(rd);
        d.cls = rshift ? C_ALU_RSHIFT : C_ALU;
        if (!compare && rd == 15) {
            d.cls = C_JUMP;
            /* C_JUMP replaces the register-shift class, so that class's extra cycle is kept here:
               1 + 2 = 3 in total. */
            d.extra = rshift;
        }
    } else if ((w & 0x0c000000) == 0x04000000) {
        if ((w & 0x02000010) == 0x02000010) {
            d.cls = C_OTHER; /* media and undefined space */
        } else if (w & (1u << 20)) {
            d.cls = rd == 15 ? C_LDR_PC : (w & (1u << 22)) ? C_LDRBH : C_LDR;
            /* Bit 25 set means a register offset here, the reverse of its meaning in data
               processing. */
            d.reads = bit(rn) | ((w & (1u << 25)) ? bit(rm) : 0);
            d.writes = bit(rd);
        } else {
            d.cls = C_STR;
            d.reads = bit(rn) | bit(rd) | ((w & (1u << 25)) ? bit(rm) : 0);
        }
    } else if ((w & 0x0e000000) == 0x08000000) {
        const uint32_t list = w & 0xffff;
        const unsigned n = (unsigned)__builtin_popcount(list);
        /* Four registers give 3 and a single one gives 1; with pc among four, the table's 4 makes
           it 7. */
        d.extra = n > 1 ? n - 1 : 1;
        if (w & (1u << 20)) {
            d.cls = (list & 0x8000) ? C_LDM_PC : C_LDM;
            d.reads = bit(rn);
            /* the last register loaded is the highest: the one a cycle late */
            d.writes = list ? (uint16_t)(1u << (31 - __builtin_clz(list))) : 0;
        } else {
            d.cls = C_STM;
            d.reads = bit(rn) | (uint16_t)list;
        }
    } else if ((w & 0x0e000000) == 0x0a000000) {
        d.cls = C_JUMP;
    }
    d.extra += kTimings[d.cls].extra;
    return d;
}

