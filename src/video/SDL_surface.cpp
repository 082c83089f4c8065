// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's rectangle fill and blit entry.  SDL's own SDL_FillRect,
// compiled as SDL_core_FillRect, keeps the cases the fast rows do not cover
// (hardware fills, fewer than 8 bits, 24 bits, SDL's own oddities); the rest
// draws what SDL draws, row by row in words.  SDL's own SDL_UpperBlit,
// compiled as SDL_core_UpperBlit, keeps every blit the short entry does not
// take (see SDL_UpperBlit below).
#include "SDL_blit_fast.h"

#include <cstddef>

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

// SDL's SoftBlit from its record on, for a source that needs no lock (the
// short entry takes no other): the destination locked, the loop run, the
// destination unlocked; a failed lock draws nothing and fails the blit.
int locked_blit(SDL_Surface *src, SDL_Surface *dst, SDL_BlitInfo *info, int s_offset, int d_offset)
{
    if (SDL_LockSurface(dst) != 0) {
        return -1;
    }
    // the lock may move the pixels (a surface's offset)
    info->s_pixels = static_cast<Uint8 *>(src->pixels) + s_offset;
    info->d_pixels = static_cast<Uint8 *>(dst->pixels) + d_offset;
    src->map->sw_data->blit(info);
    SDL_UnlockSurface(dst);
    return 0;
}

// SDL's SoftBlit from the clipped rectangle on: the loop's record, as SDL
// fills it, and the loop run.  S_OFFSET is where the source rectangle starts;
// W and H are the clipped size, 1 to 65535.
__attribute__((always_inline)) inline int soft_blit(SDL_Surface *src, SDL_Surface *dst, int s_offset, int x, int y,
                                                    int w, int h)
{
    SDL_BlitMap *map = src->map;
    const int sbpp = src->format->BytesPerPixel;
    const int dbpp = dst->format->BytesPerPixel;
    SDL_BlitInfo info;
    const int d_offset = static_cast<Uint16>(y) * dst->pitch + static_cast<Uint16>(x) * dbpp;
    info.s_width = w;
    info.s_height = h;
    info.s_skip = src->pitch - w * sbpp;
    info.d_width = w;
    info.d_height = h;
    info.d_skip = dst->pitch - w * dbpp;
    info.aux_data = map->sw_data->aux_data;
    info.src = src->format;
    info.table = map->table;
    info.dst = dst->format;
    if (__builtin_expect(SDL_MUSTLOCK(dst), 0)) {
        return locked_blit(src, dst, &info, s_offset, d_offset);
    }
    info.s_pixels = static_cast<Uint8 *>(src->pixels) + s_offset;
    info.d_pixels = static_cast<Uint8 *>(dst->pixels) + d_offset;
    map->sw_data->blit(&info);
    return 0;
}

int clipped_blit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);

} // namespace

// Built for speed even in a size-optimised library (GCC's attribute; clang,
// which builds only the fuzz targets, has none).
#if defined(__GNUC__) && !defined(__clang__)
#define FAST_FOR_SPEED __attribute__((optimize("O2")))
#else
#define FAST_FOR_SPEED
#endif

#if FAST_ARM_ROWS
// On ARM, SDL_UpperBlit is SDL_blit_arm.S's: the commonest case in
// assembly, every other case here, as FAST_UpperBlit.  It reads these.
static_assert(offsetof(SDL_Surface, flags) == 0 && offsetof(SDL_Surface, format) == 4 &&
              offsetof(SDL_Surface, w) == 8 && offsetof(SDL_Surface, h) == 12 &&
              offsetof(SDL_Surface, pitch) == 16 && offsetof(SDL_Surface, pixels) == 20 &&
              offsetof(SDL_Surface, offset) == 24 && offsetof(SDL_Surface, clip_rect) == 32 &&
              offsetof(SDL_Surface, locked) == 44 && offsetof(SDL_Surface, map) == 48 &&
              offsetof(SDL_Surface, format_version) == 52);
static_assert(offsetof(SDL_PixelFormat, BytesPerPixel) == 5);
static_assert(offsetof(SDL_BlitMap, dst) == 0 && offsetof(SDL_BlitMap, table) == 8 &&
              offsetof(SDL_BlitMap, sw_blit) == 16 && offsetof(SDL_BlitMap, sw_data) == 24 &&
              offsetof(SDL_BlitMap, format_version) == 28);
static_assert(offsetof(private_swaccel, blit) == 0 && offsetof(private_swaccel, aux_data) == 4);
static_assert(sizeof(SDL_BlitInfo) == 48);
static_assert(SDL_HWSURFACE == 0x1 && SDL_ASYNCBLIT == 0x4 && SDL_RLEACCEL == 0x4000 && SDL_HWACCEL == 0x100);
#define FAST_ENTRY FAST_UpperBlit
extern "C" __attribute__((visibility("hidden"))) int FAST_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect,
                                                                     SDL_Surface *dst, SDL_Rect *dstrect);
#else
#define FAST_ENTRY SDL_UpperBlit
#endif

// SDL_BlitSurface.  SDL's entry runs three functions for a blit (SDL_UpperBlit
// clips, SDL_LowerBlit checks the map and chooses software or hardware,
// SDL's SoftBlit locks and fills the loop's record); for a small sprite they
// cost more than its pixels.  This one does the same steps in one function,
// with SDL's arithmetic, for the common case: both surfaces there and
// unlocked, a source that needs no lock, the map made for this destination
// and still current, and SDL's software blit chosen (no RLE, no hardware
// blit).  Every other case, and every case with SDL_NOFASTBLIT, is SDL's own
// entry (FAST_SoftBlit stays null under SDL_NOFASTBLIT).  The rectangles are
// read once and the one written back at the end: SDL reads each field of the
// source rectangle before it writes that field of the destination's, so the
// result is the same when both are one rectangle.  A whole surface drawn
// wholly inside the clip rectangle, what a sprite mostly is, needs no
// clipping arithmetic: SDL's would change nothing.  Built for speed: it runs
// once per sprite.
extern "C" FAST_FOR_SPEED int FAST_ENTRY(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect)
{
    if (__builtin_expect(!src || !dst, 0)) {
        return SDL_core_UpperBlit(src, srcrect, dst, dstrect);
    }
    const SDL_BlitMap *map = src->map;
    const SDL_blit soft = FAST_SoftBlit;
    // (a map made for this destination always has a software blit, so a null
    // FAST_SoftBlit matches none)
    if ((src->locked | dst->locked) || map->sw_blit != soft || map->dst != dst ||
        map->format_version != dst->format_version || (src->flags & SDL_HWACCEL) || SDL_MUSTLOCK(src)) {
        return SDL_core_UpperBlit(src, srcrect, dst, dstrect);
    }
    if (srcrect == nullptr) {
        if (__builtin_expect(dstrect != nullptr, 1)) {
            // (all of the clip rectangle is read before the rectangle is
            // written, so it may be the clip rectangle itself)
            const int x = dstrect->x, y = dstrect->y, w = src->w, h = src->h;
            const SDL_Rect &clip = dst->clip_rect;
            if (x >= clip.x && y >= clip.y && w > 0 && h > 0 && x + w <= clip.x + clip.w &&
                y + h <= clip.y + clip.h) {
                dstrect->w = static_cast<Uint16>(w);
                dstrect->h = static_cast<Uint16>(h);
                // (W and H fit 16 bits: they fit the clip rectangle)
                return soft_blit(src, dst, 0, x, y, w, h);
            }
        }
    }
    return clipped_blit(src, srcrect, dst, dstrect);
}

namespace {

// SDL_UpperBlit's clipping, with SDL's Sint16 positions, then the blit.
__attribute__((noinline)) int clipped_blit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect)
{
    if (dstrect == &dst->clip_rect) {
        // written while it is read: SDL's own order
        return SDL_core_UpperBlit(src, srcrect, dst, dstrect);
    }
    const SDL_Rect &clip = dst->clip_rect;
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
    const int s_offset = static_cast<Uint16>(srcy) * src->pitch + static_cast<Uint16>(srcx) * src->format->BytesPerPixel;
    return soft_blit(src, dst, s_offset, x, y, uw, uh);
}

} // namespace
