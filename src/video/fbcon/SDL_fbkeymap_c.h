/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
// The pad as keys: with SDL_GPIO_KEYMAP set, the framebuffer driver's event
// pump reads the GPIO button device itself and turns the mapped buttons into
// key presses and releases, for games that read only the keyboard.
#pragma once

#include "SDL_fbvideo.h"

extern "C" {

#pragma GCC visibility push(hidden)

// Reads SDL_GPIO_KEYMAP and opens the button device.  0 when the variable is
// unset or empty (nothing else happens then) or the map is good; -1 with a
// message naming the bad entry when it is not.
int FB_OpenButtonKeys(SDL_VideoDevice *device);
// Closes the button device; the map is forgotten.
void FB_CloseButtonKeys(SDL_VideoDevice *device);
// One read of the button device; posts a key event for every mapped key whose
// buttons went down or up since the previous read.
void FB_PumpButtonKeys(SDL_VideoDevice *device);

#pragma GCC visibility pop

} // extern "C"
