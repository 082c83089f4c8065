// The console's rectangle fill and blit entry.  SDL's own SDL_FillRect,
// compiled as SDL_core_FillRect, keeps the cases the fast rows do not cover
// (hardware fills, fewer than 8 bits, 24 bits, SDL's own oddities); the rest
// draws what SDL draws, row by row in words.  SDL's own SDL_UpperBlit,
// compiled as SDL_core_UpperBlit, keeps every blit the short entry does not
// take (see SDL_UpperBlit below).
#include "SDL_blit_fast.h"

#include "SDL_video.h"

extern "C" {
#include "SDL_sysvideo.h"

int SDL_core_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color);
int SDL_core_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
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

// SDL_BlitSurface.  SDL's entry runs three functions for a blit (SDL_UpperBlit
// clips, SDL_LowerBlit checks the map and chooses software or hardware,
// SDL's SoftBlit locks and fills the loop's record); for a small sprite they
// cost more than its pixels.  This one does the same steps in one function,
// in SDL's order and with SDL's arithmetic, for the common case: both
// surfaces there and unlocked, the map made for this destination and still
// current, and SDL's software blit chosen (no RLE, no hardware blit).  Every
// other case, and every case with SDL_NOFASTBLIT, is SDL's own entry
// (FAST_SoftBlit stays null under SDL_NOFASTBLIT).
// Built for speed even in a size-optimised library: it runs once per sprite.
extern "C" __attribute__((optimize("O2"))) int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect,
                                                             SDL_Surface *dst, SDL_Rect *dstrect)
{
    if (!src || !dst || (src->locked | dst->locked)) {
        return SDL_core_UpperBlit(src, srcrect, dst, dstrect);
    }
    SDL_BlitMap *map = src->map;
    if (map->sw_blit != FAST_SoftBlit || !FAST_SoftBlit || map->dst != dst ||
        map->format_version != dst->format_version || (src->flags & SDL_HWACCEL) == SDL_HWACCEL) {
        return SDL_core_UpperBlit(src, srcrect, dst, dstrect);
    }

    // SDL_UpperBlit's clipping, step for step
    SDL_Rect fulldst;
    if (!dstrect) {
        fulldst.x = fulldst.y = 0;
        dstrect = &fulldst;
    }
    int srcx, srcy, w, h;
    if (srcrect) {
        srcx = srcrect->x;
        w = srcrect->w;
        if (srcx < 0) {
            w += srcx;
            dstrect->x = static_cast<Sint16>(dstrect->x - srcx);
            srcx = 0;
        }
        const int maxw = src->w - srcx;
        if (maxw < w) {
            w = maxw;
        }
        srcy = srcrect->y;
        h = srcrect->h;
        if (srcy < 0) {
            h += srcy;
            dstrect->y = static_cast<Sint16>(dstrect->y - srcy);
            srcy = 0;
        }
        const int maxh = src->h - srcy;
        if (maxh < h) {
            h = maxh;
        }
    } else {
        srcx = srcy = 0;
        w = src->w;
        h = src->h;
    }
    const SDL_Rect *clip = &dst->clip_rect;
    int dx = clip->x - dstrect->x;
    if (dx > 0) {
        w -= dx;
        dstrect->x = static_cast<Sint16>(dstrect->x + dx);
        srcx += dx;
    }
    dx = dstrect->x + w - clip->x - clip->w;
    if (dx > 0) {
        w -= dx;
    }
    int dy = clip->y - dstrect->y;
    if (dy > 0) {
        h -= dy;
        dstrect->y = static_cast<Sint16>(dstrect->y + dy);
        srcy += dy;
    }
    dy = dstrect->y + h - clip->y - clip->h;
    if (dy > 0) {
        h -= dy;
    }
    if (w <= 0 || h <= 0) {
        dstrect->w = dstrect->h = 0;
        return 0;
    }
    SDL_Rect sr;
    sr.x = static_cast<Sint16>(srcx);
    sr.y = static_cast<Sint16>(srcy);
    sr.w = dstrect->w = static_cast<Uint16>(w);
    sr.h = dstrect->h = static_cast<Uint16>(h);

    // SDL's SoftBlit: the destination locked first, then the source; a
    // failed lock draws nothing and fails the blit
    bool okay = true, dst_locked = false, src_locked = false;
    if (SDL_MUSTLOCK(dst)) {
        okay = SDL_LockSurface(dst) == 0;
        dst_locked = okay;
    }
    if (SDL_MUSTLOCK(src)) {
        src_locked = SDL_LockSurface(src) == 0;
        okay = okay && src_locked;
    }
    if (okay && sr.w && sr.h) {
        const int sbpp = src->format->BytesPerPixel;
        const int dbpp = dst->format->BytesPerPixel;
        SDL_BlitInfo info;
        info.s_pixels = static_cast<Uint8 *>(src->pixels) + static_cast<Uint16>(sr.y) * src->pitch +
                        static_cast<Uint16>(sr.x) * sbpp;
        info.s_width = sr.w;
        info.s_height = sr.h;
        info.s_skip = src->pitch - info.s_width * sbpp;
        info.d_pixels = static_cast<Uint8 *>(dst->pixels) + static_cast<Uint16>(dstrect->y) * dst->pitch +
                        static_cast<Uint16>(dstrect->x) * dbpp;
        info.d_width = dstrect->w;
        info.d_height = dstrect->h;
        info.d_skip = dst->pitch - info.d_width * dbpp;
        info.aux_data = map->sw_data->aux_data;
        info.src = src->format;
        info.table = map->table;
        info.dst = dst->format;
        map->sw_data->blit(&info);
    }
    if (dst_locked) {
        SDL_UnlockSurface(dst);
    }
    if (src_locked) {
        SDL_UnlockSurface(src);
    }
    return okay ? 0 : -1;
}
