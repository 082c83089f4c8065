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

namespace {

// SDL's SoftBlit from its record on: both surfaces locked where they must be
// (the destination first), the loop run, both unlocked; a failed lock draws
// nothing and fails the blit.
int locked_blit(SDL_Surface *src, SDL_Surface *dst, SDL_BlitInfo *info, int s_offset, int d_offset)
{
    bool okay = true, dst_locked = false, src_locked = false;
    if (SDL_MUSTLOCK(dst)) {
        okay = SDL_LockSurface(dst) == 0;
        dst_locked = okay;
    }
    if (SDL_MUSTLOCK(src)) {
        src_locked = SDL_LockSurface(src) == 0;
        okay = okay && src_locked;
    }
    if (okay) {
        // the lock may move the pixels (a surface's offset)
        info->s_pixels = static_cast<Uint8 *>(src->pixels) + s_offset;
        info->d_pixels = static_cast<Uint8 *>(dst->pixels) + d_offset;
        src->map->sw_data->blit(info);
    }
    if (dst_locked) {
        SDL_UnlockSurface(dst);
    }
    if (src_locked) {
        SDL_UnlockSurface(src);
    }
    return okay ? 0 : -1;
}

} // namespace

// SDL_BlitSurface.  SDL's entry runs three functions for a blit (SDL_UpperBlit
// clips, SDL_LowerBlit checks the map and chooses software or hardware,
// SDL's SoftBlit locks and fills the loop's record); for a small sprite they
// cost more than its pixels.  This one does the same steps in one function,
// with SDL's arithmetic, for the common case: both surfaces there and
// unlocked, the map made for this destination and still current, and SDL's
// software blit chosen (no RLE, no hardware blit).  Every other case, and
// every case with SDL_NOFASTBLIT, is SDL's own entry (FAST_SoftBlit stays
// null under SDL_NOFASTBLIT).  The rectangles are read once and the one
// written back at the end: SDL reads each field of the source rectangle
// before it writes that field of the destination's, so the result is the
// same when both are one rectangle.  Built for speed even in a
// size-optimised library: it runs once per sprite.
extern "C" __attribute__((optimize("O2"))) int SDL_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect,
                                                             SDL_Surface *dst, SDL_Rect *dstrect)
{
    if (__builtin_expect(!src || !dst, 0)) {
        return SDL_core_UpperBlit(src, srcrect, dst, dstrect);
    }
    SDL_BlitMap *map = src->map;
    const SDL_blit soft = FAST_SoftBlit;
    // (a map made for this destination always has a software blit, so a null
    // FAST_SoftBlit matches none)
    if ((src->locked | dst->locked) || map->sw_blit != soft || map->dst != dst ||
        map->format_version != dst->format_version || (src->flags & SDL_HWACCEL) == SDL_HWACCEL ||
        dstrect == &dst->clip_rect) {
        return SDL_core_UpperBlit(src, srcrect, dst, dstrect);
    }

    // SDL_UpperBlit's clipping, with SDL's Sint16 positions
    Sint16 x = 0, y = 0;
    if (dstrect) {
        x = dstrect->x;
        y = dstrect->y;
    }
    int srcx, srcy, w, h;
    if (srcrect) {
        srcx = srcrect->x;
        srcy = srcrect->y;
        w = srcrect->w;
        h = srcrect->h;
        if (srcx < 0) {
            w += srcx;
            x = static_cast<Sint16>(x - srcx);
            srcx = 0;
        }
        if (src->w - srcx < w) {
            w = src->w - srcx;
        }
        if (srcy < 0) {
            h += srcy;
            y = static_cast<Sint16>(y - srcy);
            srcy = 0;
        }
        if (src->h - srcy < h) {
            h = src->h - srcy;
        }
    } else {
        srcx = srcy = 0;
        w = src->w;
        h = src->h;
    }
    const SDL_Rect &clip = dst->clip_rect;
    int d = clip.x - x;
    if (d > 0) {
        w -= d;
        x = static_cast<Sint16>(x + d);
        srcx += d;
    }
    d = x + w - clip.x - clip.w;
    if (d > 0) {
        w -= d;
    }
    d = clip.y - y;
    if (d > 0) {
        h -= d;
        y = static_cast<Sint16>(y + d);
        srcy += d;
    }
    d = y + h - clip.y - clip.h;
    if (d > 0) {
        h -= d;
    }
    if (w <= 0 || h <= 0) {
        if (dstrect) {
            dstrect->x = x;
            dstrect->y = y;
            dstrect->w = dstrect->h = 0;
        }
        return 0;
    }
    const Uint16 uw = static_cast<Uint16>(w), uh = static_cast<Uint16>(h);
    if (dstrect) {
        dstrect->x = x;
        dstrect->y = y;
        dstrect->w = uw;
        dstrect->h = uh;
    }

    // SDL's SoftBlit: the loop's record, as SDL fills it
    const int sbpp = src->format->BytesPerPixel;
    const int dbpp = dst->format->BytesPerPixel;
    SDL_BlitInfo info;
    const int s_offset = static_cast<Uint16>(srcy) * src->pitch + static_cast<Uint16>(srcx) * sbpp;
    const int d_offset = static_cast<Uint16>(y) * dst->pitch + static_cast<Uint16>(x) * dbpp;
    info.s_width = uw;
    info.s_height = uh;
    info.s_skip = src->pitch - uw * sbpp;
    info.d_width = uw;
    info.d_height = uh;
    info.d_skip = dst->pitch - uw * dbpp;
    info.aux_data = map->sw_data->aux_data;
    info.src = src->format;
    info.table = map->table;
    info.dst = dst->format;
    if (__builtin_expect(SDL_MUSTLOCK(src) || SDL_MUSTLOCK(dst), 0)) {
        return locked_blit(src, dst, &info, s_offset, d_offset);
    }
    info.s_pixels = static_cast<Uint8 *>(src->pixels) + s_offset;
    info.d_pixels = static_cast<Uint8 *>(dst->pixels) + d_offset;
    map->sw_data->blit(&info);
    return 0;
}
