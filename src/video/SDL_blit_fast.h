/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
// Fast drawing paths for the console's pixel formats, in place of SDL's
// generic loops for these cases only.  Each loop draws byte for byte what the
// SDL loop it stands for draws (tests/video/blit_differential_test.cpp).
#pragma once

#include <cstdint>

#include "SDL_video.h"

// The ARM rows (SDL_blit_arm.S and the loops built on them) exist on ARM
// only; elsewhere only the portable loops do.
#if defined(__arm__) && !defined(__thumb__)
#define FAST_ARM_ROWS 1
#else
#define FAST_ARM_ROWS 0
#endif

extern "C" {
#include "SDL_blit.h"

// Inside the library only: none of these is part of SDL's interface.
#pragma GCC visibility push(hidden)

// On unless SDL_NOFASTBLIT is set (read once).
int SDL_FastBlitEnabled(void);

// SDL's software blit (SDL_blit.c's SDL_SoftBlit, file-local there), as
// SDL_CalculateBlit last set it in a map; null until then.
extern SDL_blit FAST_SoftBlit;

// Blitters SDL runs through its blit record (SDL_loblit); SDL_blit.cpp's
// table says which stands in for which of SDL's loops, on which processor.
void FAST_Blit565to565SurfaceAlpha(SDL_BlitInfo *info);     // per-surface alpha
void FAST_Blit565to565SurfaceAlphaKey(SDL_BlitInfo *info);  // the same with a key
#if FAST_ARM_ROWS
void FAST_BlitARGBto565PixelAlpha(SDL_BlitInfo *info);      // per-pixel alpha
void FAST_BlitCopy(SDL_BlitInfo *info);                     // identity, any depth
void FAST_CopyRows(SDL_BlitInfo *info);                     // FAST_BlitCopy's wider rows
void FAST_Blit2to2Key(SDL_BlitInfo *info);                  // 16-bit colour key
void FAST_Blit1to2(SDL_BlitInfo *info);                     // 8-bit palette to 16
void FAST_Blit1to1(SDL_BlitInfo *info);                     // 8-bit palette to another
void FAST_Blit1to1Key(SDL_BlitInfo *info);                  // the same with a key
void FAST_Blit24to565(SDL_BlitInfo *info);                  // RGB888 in 24 bits to 565
#endif

// Fills of one row of N pixels (rows may start at any pixel).
void FAST_Fill8(uint8_t *row, int n, uint8_t c);
void FAST_Fill16(uint8_t *row, int n, uint16_t c);
void FAST_Fill32(uint8_t *row, int n, uint32_t c);

#pragma GCC visibility pop
}
