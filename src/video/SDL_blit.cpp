// The console's choice of blitter.  SDL's own SDL_CalculateBlit, compiled as
// SDL_core_CalculateBlit, chooses first; where its choice is one of SDL's C
// loops for a format pair the console draws often, the fast loop that draws
// the same bytes takes its place in the blit record.  Everything else (RLE
// surfaces, hardware blits, other formats) stays as SDL chose it.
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

// Which loop SDL's tables give for this surface, where ours draws the same;
// the conditions are SDL's own (SDL_CalculateBlit, SDL_CalculateBlit1,
// SDL_CalculateBlitN, SDL_CalculateAlphaBlit).
SDL_loblit fast_blit_for(const SDL_Surface *surface)
{
    const SDL_BlitMap *map = surface->map;
    const SDL_PixelFormat *sf = surface->format;
    const SDL_PixelFormat *df = map->dst->format;

    int blit_index = (surface->flags & SDL_SRCCOLORKEY) ? 1 : 0;
    if ((surface->flags & SDL_SRCALPHA) && (sf->alpha != SDL_ALPHA_OPAQUE || sf->Amask)) {
        blit_index |= 2;
    }

    if (map->identity && blit_index == 0) {
        // SDL_BlitCopy; a surface onto itself keeps SDL's overlap-safe copy
        return surface == map->dst ? nullptr : FAST_BlitCopy;
    }
    if (sf->BitsPerPixel == 8 && df->BitsPerPixel >= 8) {
        // SDL_CalculateBlit1: palette to 16 bits is Blit1to2
        return blit_index == 0 && df->BytesPerPixel == 2 && map->table ? FAST_Blit1to2 : nullptr;
    }
    if (sf->BytesPerPixel < 2 || df->BitsPerPixel < 8) {
        return nullptr;
    }
    switch (blit_index) {
    case 1: // SDL_CalculateBlitN: Blit2to2Key
        return sf->BytesPerPixel == 2 && map->identity ? FAST_Blit2to2Key : nullptr;
    case 2:
    case 3:
        if (sf->Amask == 0) {
            if (blit_index == 3) {
                // BlitNtoNSurfaceAlphaKey, for 565 onto 565
                return is_565(sf) && is_565(df) ? FAST_Blit565to565SurfaceAlphaKey : nullptr;
            }
            // Blit565to565SurfaceAlpha
            return df->BytesPerPixel == 2 && map->identity && df->Gmask == 0x07e0
                       ? FAST_Blit565to565SurfaceAlpha
                       : nullptr;
        }
        // BlitARGBto565PixelAlpha
        if (df->BytesPerPixel == 2 && sf->BytesPerPixel == 4 && sf->Amask == 0xff000000 &&
            sf->Gmask == 0xff00 &&
            ((sf->Rmask == 0xff && df->Rmask == 0x1f) || (sf->Bmask == 0xff && df->Bmask == 0x1f)) &&
            df->Gmask == 0x07e0) {
            return FAST_BlitARGBto565PixelAlpha;
        }
        return nullptr;
    default:
        return nullptr;
    }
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
