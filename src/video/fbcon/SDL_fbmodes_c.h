/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
// The framebuffer driver's modes: the lists of sizes offered at start, the
// mode set and flipping.
#pragma once

#include "SDL_fbvideo.h"

// A colour field of the framebuffer as an SDL mask: `length` one-bits from
// bit `offset` upward.
constexpr Uint32 FB_MaskOf(const fb_bitfield &field)
{
    Uint32 mask = 0;
    // Past 32 steps the mask no longer changes.
    for (Uint32 i = 0; i < field.length && i < 32; ++i) {
        mask <<= 1;
        if (field.offset < 32) {
            mask |= Uint32{1} << field.offset;
        }
    }
    return mask;
}
static_assert(FB_MaskOf({11, 5, 0}) == 0xF800);
static_assert(FB_MaskOf({5, 6, 0}) == 0x07E0);
static_assert(FB_MaskOf({0, 5, 0}) == 0x001F);
static_assert(FB_MaskOf({0, 0, 0}) == 0);

extern "C" {

#pragma GCC visibility push(hidden)

// Tests every candidate size at every depth with the working record `vinfo`
// and builds the four lists, `shown` being the mode the device showed at
// start; FB_FreeModeLists empties them.
void FB_BuildModeLists(SDL_VideoDevice *device, fb_var_screeninfo *vinfo,
                       const fb_var_screeninfo *shown);
// The lists offered with scaled modes (SDL_FBSCALE), from the four above.
void FB_BuildScaledLists(SDL_VideoDevice *device);
// Empties the mode lists and the scaled lists.
void FB_FreeModeLists(SDL_VideoDevice *device);
// The game's screen of a scaled mode goes (at shutdown).
void FB_ReleaseScaled(SDL_VideoDevice *device);

SDL_Rect **FB_ListModes(SDL_VideoDevice *device, SDL_PixelFormat *format, Uint32 flags);
SDL_Surface *FB_SetVideoMode(SDL_VideoDevice *device, SDL_Surface *current, int width, int height,
                             int bpp, Uint32 flags);
int FB_FlipHWSurface(SDL_VideoDevice *device, SDL_Surface *surface);
void FB_WaitVBL(SDL_VideoDevice *device);
void FB_WaitIdle(SDL_VideoDevice *device);

#pragma GCC visibility pop

} // extern "C"
