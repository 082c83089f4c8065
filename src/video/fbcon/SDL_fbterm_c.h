/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
// The user's terminal on the way out: while the console keyboard holds the
// terminal raw, an exit hook and handlers for the signals that end a process
// give the terminal its own settings back, whether or not the program
// reaches SDL_Quit.
#pragma once

#include <termios.h>

extern "C" {

#pragma GCC visibility push(hidden)

// The terminal `fd` is now raw (`raw`); `own` are the settings to give back.
// Installs the signal handlers (once) and the exit hook (once per process).
void FB_GuardTerminal(int fd, const termios *own, const termios *raw);
// The settings are back: nothing to give back any more; the handlers go,
// and what was installed before them is put back.
void FB_ReleaseTerminal(void);

#pragma GCC visibility pop

} // extern "C"
