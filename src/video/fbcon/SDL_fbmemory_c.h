/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
// The framebuffer driver's video memory: the mapping behind the screen,
// handed out to hardware surfaces.
#pragma once

#include "SDL_fbvideo.h"

extern "C" {

#pragma GCC visibility push(hidden)

// Makes the `size` bytes from `base` on the free memory of a new mode, with
// the screen's own area as the list's head.
int FB_InitHWSurfaces(SDL_VideoDevice *device, SDL_Surface *screen, char *base, int size);
// Forgets the current mode's blocks; those still owned by a surface are
// kept aside until that surface is freed.
void FB_FreeHWSurfaces(SDL_VideoDevice *device);

int FB_AllocHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);
void FB_FreeHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);
int FB_LockHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);
void FB_UnlockHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);

#pragma GCC visibility pop

} // extern "C"
