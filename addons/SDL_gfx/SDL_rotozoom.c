/* Rotation and zoom (SDL_gfx's interface).  Every output pixel is sampled
   back from the source: nearest, or bilinear with SMOOTHING_ON.  8-bit
   sources stay 8-bit (same palette and colour key) and are never smoothed;
   others become 32-bit with the source's layout when it is 32-bit, RGBA
   otherwise. */
#include <math.h>
#include <stdlib.h>

#include "SDL_rotozoom.h"

/* Builds new software surfaces holding a scaled, rotated, shrunk or quarter-turned copy of a
   source. The drawing functions get an 8- or 32-bit surface from working_copy, work out the
   result's size, allocate it through blank_like and then fill it. Zooming and free rotation walk
   the destination and ask sample for the matching source point, while shrinkSurface averages
   blocks and rotateSurface90Degrees moves source pixels forward to their new places. MAX_SIDE
   bounds both sides of a result and is checked before memory is requested. */
#define MAX_SIDE 16384

static double clamp_zoom(double z) {
  /* Tiny or negative zooms would make empty or absurd surfaces; a negative
     zoom flips, as in SDL_gfx. */
  if (fabs(z) < 0.001) return z < 0 ? -0.001 : 0.001;
  return z;
}

/* The result is the box around the turned image: both zoomed sides projected on each axis, rounded
   up so that no edge is cut. A 100x50 image at 30 degrees and zoom 1 gives 86.6 + 25 = 111.6, so
   112 wide, and 50 + 43.3 = 93.3, so 94 high. The zoom's sign is dropped, as a flip keeps the
   size. */
void rotozoomSurfaceSizeXY(int width, int height, double angle, double zoomx, double zoomy,
                           int *dstwidth, int *dstheight) {
  const double rad = angle * M_PI / 180.0;
  const double c = fabs(cos(rad)), s = fabs(sin(rad));
  const double w = fabs(clamp_zoom(zoomx)) * width, h = fabs(clamp_zoom(zoomy)) * height;
  int dw = (int)ceil(w * c + h * s), dh = (int)ceil(w * s + h * c);
  if (dw < 1) dw = 1;
  if (dh < 1) dh = 1;
  /* Either output pointer may be NULL. */
  if (dstwidth) *dstwidth = dw;
  if (dstheight) *dstheight = dh;
}

void rotozoomSurfaceSize(int width, int height, double angle, double zoom, int *dstwidth,
                         int *dstheight) {
  rotozoomSurfaceSizeXY(width, height, angle, zoom, zoom, dstwidth, dstheight);
}

/* Rounds to the nearest size, not up: width 5 at zoom 0.5 is 2.5 and becomes 3. A side that would
   round to 0 becomes 1. */
void zoomSurfaceSize(int width, int height, double zoomx, double zoomy, int *dstwidth,
                     int *dstheight) {
  int dw = (int)lround(width * fabs(clamp_zoom(zoomx))), dh = (int)lround(height * fabs(clamp_zoom(zoomy)));
  if (dw < 1) dw = 1;
  if (dh < 1) dh = 1;
  if (dstwidth) *dstwidth = dw;
  if (dstheight) *dstheight = dh;
}

/* The source as 8-bit or 32-bit, converted when needed (a new surface the
   caller frees when it differs from SRC). */
static SDL_Surface *working_copy(SDL_Surface *src) {
  if (src->format->BitsPerPixel == 8 || src->format->BitsPerPixel == 32) return src;
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  /* This 1x1 surface exists for its pixel format, which SDL_ConvertSurface takes as the target.
     The masks depend on byte order so that memory holds R, G, B, A either way. */
  SDL_Surface *like = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0x000000FF, 0x0000FF00,
                                           0x00FF0000, 0xFF000000);
#else
  SDL_Surface *like = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 32, 0xFF000000, 0x00FF0000,
                                           0x0000FF00, 0x000000FF);
#endif
  if (!like) return NULL;
  SDL_Surface *copy = SDL_ConvertSurface(src, like->format, SDL_SWSURFACE);
  SDL_FreeSurface(like);
  return copy;
}

/* The result takes SRC's depth and masks, so callers can copy raw pixel values without conversion.
   On NULL they still have to free their working copy. */
static SDL_Surface *blank_like(SDL_Surface *src, int w, int h) {
  if (w > MAX_SIDE || h > MAX_SIDE) {
    SDL_SetError("rotozoom: result of %dx%d is too large", w, h);
    return NULL;
  }
  const SDL_PixelFormat *f = src->format;
  SDL_Surface *dst = SDL_CreateRGBSurface(SDL_SWSURFACE | (f->Amask ? SDL_SRCALPHA : 0), w, h,
                                          f->BitsPerPixel, f->Rmask, f->Gmask, f->Bmask, f->Amask);
  if (!dst) return NULL;
  /* 8-bit pixels are palette indices and keep their colours only with the same palette. */
  if (f->BitsPerPixel == 8 && f->palette) {
    SDL_SetColors(dst, f->palette->colors, 0, f->palette->ncolors);
  }
  if (src->flags & SDL_SRCCOLORKEY) SDL_SetColorKey(dst, SDL_SRCCOLORKEY, f->colorkey);
  return dst;
}

/* Samples SRC at (u, v) source pixels into DST's pixel at (x, y). */
static void sample(SDL_Surface *src, SDL_Surface *dst, int x, int y, double u, double v, int smooth) {
  const int bpp = src->format->BytesPerPixel;
  Uint8 *out = (Uint8 *)dst->pixels + y * dst->pitch + x * bpp;
  if (!smooth || bpp == 1) {
    const int iu = (int)floor(u), iv = (int)floor(v);
    /* A point outside the source leaves the destination pixel untouched. */
    if (iu < 0 || iv < 0 || iu >= src->w || iv >= src->h) return;
    const Uint8 *in = (const Uint8 *)src->pixels + iv * src->pitch + iu * bpp;
    if (bpp == 1) *out = *in;
    else *(Uint32 *)out = *(const Uint32 *)in;
    return;
  }
  /* Pixel centres lie at half coordinates, so this shift puts them on whole numbers. With u = 2.75
     it gives 2.25, so iu = 2 and fu = 0.25: three quarters of column 2 and one quarter of column
     3. */
  u -= 0.5;
  v -= 0.5;
  const int iu = (int)floor(u), iv = (int)floor(v);
  /* Index -1 is let through: up to half a pixel beyond the edge is still painted, and the clamping
     below repeats the border pixel there. */
  if (iu < -1 || iv < -1 || iu >= src->w || iv >= src->h) return;
  const double fu = u - iu, fv = v - iv;
  double acc[4] = {0, 0, 0, 0};
  /* Bit 0 of k picks the column and bit 1 the row of the 2x2 neighbours. The four weights add up
     to 1, so the sums stay within a byte. */
  for (int k = 0; k < 4; k++) {
    int su = iu + (k & 1), sv = iv + (k >> 1);
    if (su < 0) su = 0;
    if (sv < 0) sv = 0;
    if (su >= src->w) su = src->w - 1;
    if (sv >= src->h) sv = src->h - 1;
    const Uint8 *in = (const Uint8 *)src->pixels + sv * src->pitch + su * 4;
    const double w = ((k & 1) ? fu : 1 - fu) * ((k >> 1) ? fv : 1 - fv);
    for (int c = 0; c < 4; c++) acc[c] += in[c] * w;
  }
  for (int c = 0; c < 4; c++) out[c] = (Uint8)lround(acc[c]);
}

SDL_Surface *rotozoomSurfaceXY(SDL_Surface *src, double angle, double zoomx, double zoomy, int smooth) {
  if (!src) return NULL;
  /* The divisions below need a zoom that is not zero and agrees with the computed size. */
  zoomx = clamp_zoom(zoomx);
  zoomy = clamp_zoom(zoomy);
  SDL_Surface *work = working_copy(src);
  if (!work) return NULL;
  int dw, dh;
  rotozoomSurfaceSizeXY(work->w, work->h, angle, zoomx, zoomy, &dw, &dh);
  SDL_Surface *dst = blank_like(work, dw, dh);
  if (dst) {
    /* Corners that map outside the source are not written by sample, so they are given the key
       index first and stay transparent. */
    if (work->format->BitsPerPixel == 8 && (work->flags & SDL_SRCCOLORKEY))
      SDL_FillRect(dst, NULL, work->format->colorkey);
    const double rad = -angle * M_PI / 180.0; /* positive angles turn counter-clockwise */
    const double c = cos(rad), s = sin(rad);
    /* The source may be the caller's own surface and need locking; the result is a plain software
       surface, whose pixels can be reached without it. */
    SDL_LockSurface(work);
    for (int y = 0; y < dh; y++) {
      for (int x = 0; x < dw; x++) {
        /* From the destination's centre back into the source. */
        const double dx = x + 0.5 - dw / 2.0, dy = y + 0.5 - dh / 2.0;
        /* Undoes the rotation about the centre, then the zoom; a negative zoom mirrors here. For a
           10x20 source at 90 degrees the result is 20x10, and its pixel (0, 0) has dx = -9.5, dy =
           -4.5, giving u = 9.5, v = 0.5: the source's top right corner. */
        const double u = (dx * c + dy * s) / zoomx + work->w / 2.0;
        const double v = (-dx * s + dy * c) / zoomy + work->h / 2.0;
        sample(work, dst, x, y, u, v, smooth);
      }
    }
    SDL_UnlockSurface(work);
  }
  if (work != src) SDL_FreeSurface(work);
  return dst;
}

SDL_Surface *rotozoomSurface(SDL_Surface *src, double angle, double zoom, int smooth) {
  return rotozoomSurfaceXY(src, angle, zoom, zoom, smooth);
}

SDL_Surface *zoomSurface(SDL_Surface *src, double zoomx, double zoomy, int smooth) {
  if (!src) return NULL;
  zoomx = clamp_zoom(zoomx);
  zoomy = clamp_zoom(zoomy);
  SDL_Surface *work = working_copy(src);
  if (!work) return NULL;
  int dw, dh;
  zoomSurfaceSize(work->w, work->h, zoomx, zoomy, &dw, &dh);
  SDL_Surface *dst = blank_like(work, dw, dh);
  if (dst) {
    SDL_LockSurface(work);
    for (int y = 0; y < dh; y++) {
      for (int x = 0; x < dw; x++) {
        /* Scaling by the real size ratio, not by the zoom, keeps u and v inside the source even
           though dw and dh were rounded. From width 4 to 8, x = 3 gives 1.75, so column 1. */
        double u = (x + 0.5) * work->w / dw, v = (y + 0.5) * work->h / dh;
        if (zoomx < 0) u = work->w - u;
        if (zoomy < 0) v = work->h - v;
        sample(work, dst, x, y, u, v, smooth);
      }
    }
    SDL_UnlockSurface(work);
  }
  if (work != src) SDL_FreeSurface(work);
  return dst;
}

SDL_Surface *shrinkSurface(SDL_Surface *src, int factorx, int factory) {
  if (!src || factorx < 1 || factory < 1) {
    SDL_SetError("shrinkSurface: factors must be 1 or more");
    return NULL;
  }
  SDL_Surface *work = working_copy(src);
  if (!work) return NULL;
  /* Whole blocks count: width 10 with factor 3 gives 3 columns and leaves column 9 unused. A
     factor larger than the side still gives one pixel. */
  const int dw = work->w / factorx > 0 ? work->w / factorx : 1;
  const int dh = work->h / factory > 0 ? work->h / factory : 1;
  SDL_Surface *dst = blank_like(work, dw, dh);
  if (dst) {
    SDL_LockSurface(work);
    const int bpp = work->format->BytesPerPixel;
    for (int y = 0; y < dh; y++) {
      for (int x = 0; x < dw; x++) {
        Uint8 *out = (Uint8 *)dst->pixels + y * dst->pitch + x * bpp;
        /* Averaging palette indices would give unrelated colours, so the block's top left pixel
           stands for it. */
        if (bpp == 1) {
          *out = *((const Uint8 *)work->pixels + y * factory * work->pitch + x * factorx);
          continue;
        }
        unsigned sum[4] = {0, 0, 0, 0}, n = 0;
        /* The bounds against work->w and work->h matter when a factor exceeds the side; n then
           counts just the pixels really summed. */
        for (int sy = y * factory; sy < (y + 1) * factory && sy < work->h; sy++) {
          for (int sx = x * factorx; sx < (x + 1) * factorx && sx < work->w; sx++) {
            const Uint8 *in = (const Uint8 *)work->pixels + sy * work->pitch + sx * 4;
            for (int c = 0; c < 4; c++) sum[c] += in[c];
            n++;
          }
        }
        for (int c = 0; c < 4; c++) out[c] = (Uint8)(n ? sum[c] / n : 0);
      }
    }
    SDL_UnlockSurface(work);
  }
  if (work != src) SDL_FreeSurface(work);
  return dst;
}

SDL_Surface *rotateSurface90Degrees(SDL_Surface *src, int numClockwiseTurns) {
  if (!src) return NULL;
  /* C's remainder keeps the sign, so -1 % 4 is -1; adding 4 makes it 3, one turn
     counter-clockwise. */
  const int turns = ((numClockwiseTurns % 4) + 4) % 4;
  SDL_Surface *work = working_copy(src);
  if (!work) return NULL;
  const int dw = turns & 1 ? work->h : work->w, dh = turns & 1 ? work->w : work->h;
  SDL_Surface *dst = blank_like(work, dw, dh);
  if (dst) {
    SDL_LockSurface(work);
    const int bpp = work->format->BytesPerPixel;
    for (int y = 0; y < work->h; y++) {
      for (int x = 0; x < work->w; x++) {
        int nx = x, ny = y;
        switch (turns) {
          /* One clockwise turn sends row y to column h - 1 - y: in a 3x2 source, (0, 0) lands at
             (1, 0), the top right. */
          case 1: nx = work->h - 1 - y; ny = x; break;
          case 2: nx = work->w - 1 - x; ny = work->h - 1 - y; break;
          case 3: nx = y; ny = work->w - 1 - x; break;
          default: break;
        }
        const Uint8 *in = (const Uint8 *)work->pixels + y * work->pitch + x * bpp;
        Uint8 *out = (Uint8 *)dst->pixels + ny * dst->pitch + nx * bpp;
        for (int c = 0; c < bpp; c++) out[c] = in[c];
      }
    }
    SDL_UnlockSurface(work);
  }
  if (work != src) SDL_FreeSurface(work);
  return dst;
}
