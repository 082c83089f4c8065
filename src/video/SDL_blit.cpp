// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's choice of blitter.  SDL's own SDL_CalculateBlit, compiled as
// SDL_core_CalculateBlit, chooses first; where its choice is one of SDL's C
// loops that a row of the table below stands in for on this processor, our
// loop, which draws the same bytes, takes its place in the blit record.
// Everything else (RLE surfaces, hardware blits, other formats, loops that
// are no faster here) stays as SDL chose it.
#include "SDL_blit_fast.h"

#include <cstdlib>

extern "C" {
#include "SDL_RLEaccel_c.h"

int SDL_core_CalculateBlit(SDL_Surface *surface);
}

namespace {

bool is_565(const SDL_PixelFormat *f)
{
    return f->BytesPerPixel == 2 && f->Rmask == 0xf800 && f->Gmask == 0x07e0 &&
           f->Bmask == 0x001f && f->Amask == 0;
}

// SDL's own loops that a loop of ours may stand in for.
enum class SdlLoop {
    None,                      // none of these: SDL's choice stays
    BlitCopy,                  // identity copy
    Blit2to2Key,               // 16-bit colour key
    Blit565to565SurfaceAlpha,  // per-surface alpha, 565 (5-bit alpha)
    BlitNtoNSurfaceAlphaKey,   // per-surface alpha and key, 565 onto 565
    BlitARGBto565PixelAlpha,   // per-pixel alpha, ARGB8888 onto 565 (or ABGR onto BGR)
    Blit1to2,                  // 8-bit palette onto 16 bits
    Blit1to1,                  // 8-bit palette onto another 8-bit palette
    Blit1to1Key,               // the same with a colour key
    BlitNtoN24to565,           // conversion, RGB888 in 24 bits onto 565 (or BGR onto BGR)
};

// 24-bit RGB888 onto RGB565, or BGR888 onto BGR565: the same bits move.
bool is_24_onto_565(const SDL_PixelFormat *sf, const SDL_PixelFormat *df)
{
    return sf->BytesPerPixel == 3 && df->BytesPerPixel == 2 && df->Amask == 0 && sf->Gmask == 0xff00 &&
           df->Gmask == 0x07e0 &&
           ((sf->Rmask == 0xff0000 && sf->Bmask == 0xff && df->Rmask == 0xf800 && df->Bmask == 0x1f) ||
            (sf->Rmask == 0xff && sf->Bmask == 0xff0000 && df->Rmask == 0x1f && df->Bmask == 0xf800));
}

// Which of these loops SDL's tables give for this surface; the conditions are
// SDL's own (SDL_CalculateBlit, SDL_CalculateBlit1, SDL_CalculateBlitN,
// SDL_CalculateAlphaBlit).
SdlLoop sdl_loop_of(const SDL_Surface *surface)
{
    const SDL_BlitMap *map = surface->map;
    const SDL_PixelFormat *sf = surface->format;
    const SDL_PixelFormat *df = map->dst->format;

    int blit_index = (surface->flags & SDL_SRCCOLORKEY) ? 1 : 0;
    if ((surface->flags & SDL_SRCALPHA) && (sf->alpha != SDL_ALPHA_OPAQUE || sf->Amask)) {
        blit_index |= 2;
    }

    if (map->identity && blit_index == 0) {
        // a surface onto itself keeps SDL's overlap-safe copy
        return surface == map->dst ? SdlLoop::None : SdlLoop::BlitCopy;
    }
    if (sf->BitsPerPixel == 8 && df->BitsPerPixel >= 8) {
        if (blit_index == 0 && map->table) {
            return df->BytesPerPixel == 2 ? SdlLoop::Blit1to2
                   : df->BytesPerPixel == 1 ? SdlLoop::Blit1to1
                                            : SdlLoop::None;
        }
        return blit_index == 1 && df->BytesPerPixel == 1 ? SdlLoop::Blit1to1Key : SdlLoop::None;
    }
    if (sf->BytesPerPixel < 2 || df->BitsPerPixel < 8) {
        return SdlLoop::None;
    }
    switch (blit_index) {
    case 0:
        // SDL's generic conversion (BlitNtoN) is its only loop for 24-bit sources
        return is_24_onto_565(sf, df) ? SdlLoop::BlitNtoN24to565 : SdlLoop::None;
    case 1:
        return sf->BytesPerPixel == 2 && map->identity ? SdlLoop::Blit2to2Key : SdlLoop::None;
    case 2:
    case 3:
        if (sf->Amask == 0) {
            if (blit_index == 3) {
                return is_565(sf) && is_565(df) ? SdlLoop::BlitNtoNSurfaceAlphaKey : SdlLoop::None;
            }
            return df->BytesPerPixel == 2 && map->identity && df->Gmask == 0x07e0
                       ? SdlLoop::Blit565to565SurfaceAlpha
                       : SdlLoop::None;
        }
        if (df->BytesPerPixel == 2 && sf->BytesPerPixel == 4 && sf->Amask == 0xff000000 &&
            sf->Gmask == 0xff00 &&
            ((sf->Rmask == 0xff && df->Rmask == 0x1f) || (sf->Bmask == 0xff && df->Bmask == 0x1f)) &&
            df->Gmask == 0x07e0) {
            return SdlLoop::BlitARGBto565PixelAlpha;
        }
        return SdlLoop::None;
    default:
        return SdlLoop::None;
    }
}

// The fast paths, one row each: the SDL loop it stands in for, the processor
// it is for, what it needs of the surface, and our loop.  The first row whose loop and processor match
// wins; where no row does, SDL's own loop stays (the generic path).  A loop
// has a row only on processors where it beats SDL's: on the PC, SDL's copy
// (the C library's memcpy), colour key and palette loops are as fast as ours
// or faster, and its per-pixel alpha loop is faster where every pixel is
// blended, so only the surface-alpha blends are ours there.
enum class Cpu { Any, ArmV5 };

// What a row needs of the surface beyond SDL's choice.
enum class Needs {
    Nothing,
    WholePixelKey, // a key of at most 16 bits and no alpha channel: the loop
                   // compares whole pixels with it (SDL's loops let a key
                   // beyond 16 bits match nothing, and mask an alpha channel)
};

struct FastRow {
    SdlLoop replaces;
    Cpu cpu;
    Needs needs;
    SDL_loblit loop;
};

constexpr FastRow fast_rows[] = {
#if FAST_ARM_ROWS
    {SdlLoop::BlitCopy, Cpu::ArmV5, Needs::Nothing, FAST_BlitCopy},
    {SdlLoop::Blit2to2Key, Cpu::ArmV5, Needs::WholePixelKey, FAST_Blit2to2Key},
    {SdlLoop::Blit1to2, Cpu::ArmV5, Needs::Nothing, FAST_Blit1to2},
    {SdlLoop::Blit1to1, Cpu::ArmV5, Needs::Nothing, FAST_Blit1to1},
    {SdlLoop::Blit1to1Key, Cpu::ArmV5, Needs::Nothing, FAST_Blit1to1Key},
    {SdlLoop::BlitNtoN24to565, Cpu::ArmV5, Needs::Nothing, FAST_Blit24to565},
    {SdlLoop::Blit565to565SurfaceAlpha, Cpu::ArmV5, Needs::Nothing, FAST_Blit565to565SurfaceAlpha},
    {SdlLoop::BlitARGBto565PixelAlpha, Cpu::ArmV5, Needs::Nothing, FAST_BlitARGBto565PixelAlpha},
#else
    {SdlLoop::Blit565to565SurfaceAlpha, Cpu::Any, Needs::Nothing, FAST_Blit565to565SurfaceAlpha},
#endif
    {SdlLoop::BlitNtoNSurfaceAlphaKey, Cpu::Any, Needs::WholePixelKey, FAST_Blit565to565SurfaceAlphaKey},
};

bool has(const SDL_Surface *surface, Needs needs)
{
    switch (needs) {
    case Needs::WholePixelKey:
        return surface->format->colorkey <= 0xffff && surface->format->Amask == 0;
    default:
        return true;
    }
}

// Whether this processor runs a row's loop.  The console's library is built
// for ARMv5 and runs only there; a PC build has no ARM rows at all.
bool cpu_runs(Cpu cpu)
{
    return cpu == Cpu::Any || FAST_ARM_ROWS;
}

SDL_loblit fast_blit_for(const SDL_Surface *surface)
{
    const SdlLoop sdl = sdl_loop_of(surface);
    if (sdl == SdlLoop::None) {
        return nullptr;
    }
    for (const FastRow &row : fast_rows) {
        if (row.replaces == sdl && cpu_runs(row.cpu) && has(surface, row.needs)) {
            return row.loop;
        }
    }
    return nullptr;
}

} // namespace

extern "C" int SDL_FastBlitEnabled(void)
{
    static const int enabled = SDL_BYTEORDER == SDL_LIL_ENDIAN && !std::getenv("SDL_NOFASTBLIT");
    return enabled;
}

SDL_blit FAST_SoftBlit = nullptr;

extern "C" int SDL_CalculateBlit(SDL_Surface *surface)
{
    const int result = SDL_core_CalculateBlit(surface);
    if (result != 0 || !SDL_FastBlitEnabled()) {
        return result;
    }
    SDL_BlitMap *map = surface->map;
    // RLE-encoded surfaces and hardware blits never run the loop.
    if (map->sw_blit == SDL_RLEBlit || map->sw_blit == SDL_RLEAlphaBlit) {
        return result;
    }
    // what SDL's choice leaves in the map when it is neither RLE blit: its
    // software blit, which the blit entry (SDL_surface.cpp) stands in for
    FAST_SoftBlit = map->sw_blit;
    if ((surface->flags & SDL_HWACCEL) == SDL_HWACCEL) {
        return result;
    }
    if (SDL_loblit fast = fast_blit_for(surface)) {
        map->sw_data->blit = fast;
    }
    return result;
}
