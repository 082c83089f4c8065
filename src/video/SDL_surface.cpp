// The console's rectangle fill.  SDL's own SDL_FillRect, compiled as
// SDL_core_FillRect, keeps the cases the fast rows do not cover (hardware
// fills, fewer than 8 bits, 24 bits, SDL's own oddities); the rest draws
// what SDL draws, row by row in words.
#include "SDL_blit_fast.h"

#include "SDL_video.h"

extern "C" {
#include "SDL_sysvideo.h"

int SDL_core_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color);
}

namespace {

// SDL_surface.c's clipping (a file-local function there), step for step:
// the result is written even when it is empty.
bool intersect(const SDL_Rect *a, const SDL_Rect *b, SDL_Rect *out)
{
    int amin = a->x, amax = amin + a->w;
    const int bminx = b->x, bmaxx = bminx + b->w;
    amin = bminx > amin ? bminx : amin;
    out->x = static_cast<Sint16>(amin);
    amax = bmaxx < amax ? bmaxx : amax;
    out->w = static_cast<Uint16>(amax - amin > 0 ? amax - amin : 0);

    amin = a->y;
    amax = amin + a->h;
    const int bminy = b->y, bmaxy = bminy + b->h;
    amin = bminy > amin ? bminy : amin;
    out->y = static_cast<Sint16>(amin);
    amax = bmaxy < amax ? bmaxy : amax;
    out->h = static_cast<Uint16>(amax - amin > 0 ? amax - amin : 0);
    return out->w && out->h;
}

bool ours(const SDL_Surface *dst, Uint32 color)
{
    const SDL_PixelFormat *f = dst->format;
    if (!SDL_FastBlitEnabled() || f->BitsPerPixel < 8) {
        return false;
    }
    if ((dst->flags & SDL_HWSURFACE) == SDL_HWSURFACE && current_video->info.blit_fill) {
        return false;
    }
    switch (f->BytesPerPixel) {
    case 1: // SDL fills 8 bits with a palette, or with zero, and leaves others
        return f->palette || color == 0;
    case 2:
    case 4:
        return !f->palette;
    default:
        return false;
    }
}

} // namespace

extern "C" int SDL_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color)
{
    if (!ours(dst, color)) {
        return SDL_core_FillRect(dst, dstrect, color);
    }
    if (dstrect) {
        if (!intersect(dstrect, &dst->clip_rect, dstrect)) {
            return 0;
        }
    } else {
        dstrect = &dst->clip_rect;
    }
    if (SDL_LockSurface(dst) != 0) {
        return -1;
    }
    const int bpp = dst->format->BytesPerPixel;
    Uint8 *row = static_cast<Uint8 *>(dst->pixels) + dstrect->y * dst->pitch + dstrect->x * bpp;
    int w = dstrect->w;
    int h = dstrect->h;
    if (w * bpp == dst->pitch) {
        // whole rows: one run
        w *= h;
        h = 1;
    }
    for (; h; --h, row += dst->pitch) {
        switch (bpp) {
        case 1:
            FAST_Fill8(row, w, static_cast<Uint8>(color));
            break;
        case 2:
            FAST_Fill16(row, w, static_cast<Uint16>(color));
            break;
        default:
            FAST_Fill32(row, w, color);
            break;
        }
    }
    SDL_UnlockSurface(dst);
    return 0;
}
