/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
// The framebuffer driver's console keyboard: the process's terminal in a raw,
// byte-at-a-time mode while a video mode is set, and the event pump that
// turns each byte read into an SDL key press.
#pragma once

#include "SDL_fbvideo.h"

extern "C" {

// The driver's own: not part of the library's interface.
#pragma GCC visibility push(hidden)

// Opens the console and the controlling terminal; the terminal's descriptor,
// or a negative value when it does not open.
int FB_OpenKeyboard(SDL_VideoDevice *device);
// Writes the terminal's saved settings back and closes it.
void FB_CloseKeyboard(SDL_VideoDevice *device);

int FB_InGraphicsMode(SDL_VideoDevice *device);
// Makes the terminal raw; its descriptor, or -1 (with a message when the
// terminal was open but refused).
int FB_EnterGraphicsMode(SDL_VideoDevice *device);
void FB_LeaveGraphicsMode(SDL_VideoDevice *device);

void FB_InitOSKeymap(SDL_VideoDevice *device);
void FB_PumpEvents(SDL_VideoDevice *device);

#pragma GCC visibility pop

} // extern "C"
