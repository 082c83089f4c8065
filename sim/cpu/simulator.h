/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* The simulated console's own code inside the program: the interposer
 * (libconsolesim.so, preloaded) and its devices answer, in the program's
 * process, what the console's kernel answers on the console. The model
 * counts their work apart from the program's (console_cpu.c). */
#pragma once

enum {
    kSimCode = 1,  /* the code lies in the interposer */
    kSimEntry = 2, /* and starts one of its exported functions that stand
                      for the C library's calls (not SDL's, not _init) */
};

/* What the code at host address p is: kSimCode, kSimCode | kSimEntry, or
 * 0. Reads this process's mappings again when p lies in none it knows
 * (a file mapped since); the caller serialises the calls. */
unsigned simulator_code(const void *p);

void simulator_free(void);
