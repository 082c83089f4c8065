/* The console's drawing primitives (SDL_gfx's interface).  Everything is
   drawn through one clipped, blending pixel writer and one clipped span
   writer: plain and small, which suits a 320x240 screen. */
#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "SDL_gfxPrimitives.h"

/* Packs four channels into the 0xRRGGBBAA form that plot() and span() unpack, so the RGBA entry
   points can just call their Color twins. The cast comes before the shift because an Uint8 would
   otherwise be promoted to signed int, and 255 << 24 does not fit there. For example 255, 128, 0,
   255 gives 0xFF8000FF. */
#define RGBA(r, g, b, a) ((Uint32)(r) << 24 | (Uint32)(g) << 16 | (Uint32)(b) << 8 | (Uint32)(a))

/* Returns 0 when the pixels may be touched and -1 for a NULL surface or a failed lock. Surfaces
   that need no locking count as a success, and unlock() makes the same SDL_MUSTLOCK test so that
   the two stay paired. */
static int lock(SDL_Surface *dst) {
  if (!dst) return -1;
  return SDL_MUSTLOCK(dst) ? SDL_LockSurface(dst) : 0;
}
static void unlock(SDL_Surface *dst) {
  if (SDL_MUSTLOCK(dst)) SDL_UnlockSurface(dst);
}

/* Fetches the raw pixel value in the surface's own format, for SDL_GetRGBA to decode. There is no
   bounds check here: the caller must hold the lock and pass a position inside the surface. Rows
   are stepped by pitch, which is in bytes and may be larger than w * BytesPerPixel. */
static Uint32 read_pixel(const SDL_Surface *s, int x, int y) {
  const Uint8 *p = (const Uint8 *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: return *p;
    case 2: return *(const Uint16 *)p;
    case 3:
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
      /* A 24-bit pixel has no integer type of its own, so it is put together bytewise, in the
         order that matches the machine's endianness and therefore the format's masks. */
      return (Uint32)p[0] | (Uint32)p[1] << 8 | (Uint32)p[2] << 16;
#else
      return (Uint32)p[2] | (Uint32)p[1] << 8 | (Uint32)p[0] << 16;
#endif
    default: return *(const Uint32 *)p;
  }
}

/* The counterpart of read_pixel(), with the same demands: surface locked, position already
   clipped. V must come from SDL_MapRGBA for this surface's format; the bits above the pixel size
   are dropped. */
static void write_pixel(SDL_Surface *s, int x, int y, Uint32 v) {
  Uint8 *p = (Uint8 *)s->pixels + y * s->pitch + x * s->format->BytesPerPixel;
  switch (s->format->BytesPerPixel) {
    case 1: *p = (Uint8)v; break;
    case 2: *(Uint16 *)p = (Uint16)v; break;
    case 3:
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
      p[0] = (Uint8)v; p[1] = (Uint8)(v >> 8); p[2] = (Uint8)(v >> 16);
#else
      p[2] = (Uint8)v; p[1] = (Uint8)(v >> 8); p[0] = (Uint8)(v >> 16);
#endif
      break;
    default: *(Uint32 *)p = v; break;
  }
}

/* The right and bottom edges are exclusive: with a clip rectangle of x 0, w 320, column 319 is
   inside and 320 is not. SDL keeps clip_rect within the surface, so passing this test also means
   that the pixel exists in memory. */
static int inside(const SDL_Surface *s, int x, int y) {
  const SDL_Rect *c = &s->clip_rect;
  return x >= c->x && y >= c->y && x < c->x + c->w && y < c->y + c->h;
}

/* One pixel, COLOR 0xRRGGBBAA with WEIGHT (0-255) on top of its alpha;
   the surface must be locked. */
static void plot(SDL_Surface *s, int x, int y, Uint32 color, int weight) {
  if (!inside(s, x, y)) return;
  const Uint8 r = color >> 24, g = color >> 16, b = color >> 8;
  /* Colour alpha and weight multiply into one opacity from 0 to 255: alpha 128 with weight 255
     stays 128, and with weight 127 it becomes 63. */
  const int a = (int)(color & 0xFF) * weight / 255;
  /* Fully opaque pixels skip the read and the blend, and are stored with alpha 255. */
  if (a >= 255) {
    write_pixel(s, x, y, SDL_MapRGBA(s->format, r, g, b, 255));
    return;
  }
  if (a <= 0) return;
  Uint8 or_, og, ob, oa;
  SDL_GetRGBA(read_pixel(s, x, y), s->format, &or_, &og, &ob, &oa);
  /* Each channel moves from the old value towards the new one by a/255. The arithmetic is in int,
     so the difference may be negative: old 200, new 100, a 128 gives 200 + (-100 * 128 / 255) =
     150. */
  const Uint8 nr = (Uint8)(or_ + (r - or_) * a / 255), ng = (Uint8)(og + (g - og) * a / 255),
              nb = (Uint8)(ob + (b - ob) * a / 255);
  /* The destination's alpha moves towards 255 by the same fraction, so drawing can raise it but
     not lower it. */
  const Uint8 na = (Uint8)(oa + (255 - oa) * a / 255);
  write_pixel(s, x, y, SDL_MapRGBA(s->format, nr, ng, nb, na));
}

/* A horizontal span, clipped once; surface locked. */
static void span(SDL_Surface *s, int x1, int x2, int y, Uint32 color) {
  /* Both ends are inclusive and may come in either order; after this swap the clipping below can
     treat x1 as the left one. */
  if (x1 > x2) { int t = x1; x1 = x2; x2 = t; }
  const SDL_Rect *c = &s->clip_rect;
  if (y < c->y || y >= c->y + c->h) return;
  /* Clipping the ends up front is what allows the opaque loop to call write_pixel() unchecked. A
     span wholly left or right of the clip rectangle ends up with x1 > x2, and neither loop runs. */
  if (x1 < c->x) x1 = c->x;
  if (x2 > c->x + c->w - 1) x2 = c->x + c->w - 1;
  if ((color & 0xFF) == 0xFF) {
    /* The colour is mapped once for the whole span, as an opaque pixel does not depend on what
       lies beneath. The shifted values are cut to their low 8 bits by SDL_MapRGBA's Uint8
       parameters. */
    const Uint32 v = SDL_MapRGBA(s->format, color >> 24, color >> 16, color >> 8, 255);
    for (int x = x1; x <= x2; x++) write_pixel(s, x, y, v);
  } else {
    /* A translucent colour has to be mixed with each old pixel, so it goes through plot(). */
    for (int x = x1; x <= x2; x++) plot(s, x, y, color, 255);
  }
}

/* Hides a return: the function leaves with -1 if the lock fails. Whatever the function must
   release by hand should be acquired after this, and between DRAW_BEGIN and DRAW_END there must be
   no plain return, or the surface stays locked. */
#define DRAW_BEGIN(dst)           \
  if (lock(dst) != 0) return -1;
/* Also returns, with 0, so nothing after it in the same block is reached. It expands to two
   statements and needs braces when used under an if. */
#define DRAW_END(dst) \
  unlock(dst);        \
  return 0;

int pixelColor(SDL_Surface *dst, Sint16 x, Sint16 y, Uint32 color) {
  DRAW_BEGIN(dst);
  plot(dst, x, y, color, 255);
  DRAW_END(dst);
}
int pixelRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return pixelColor(dst, x, y, RGBA(r, g, b, a));
}

int hlineColor(SDL_Surface *dst, Sint16 x1, Sint16 x2, Sint16 y, Uint32 color) {
  DRAW_BEGIN(dst);
  span(dst, x1, x2, y, color);
  DRAW_END(dst);
}
int hlineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 x2, Sint16 y, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return hlineColor(dst, x1, x2, y, RGBA(r, g, b, a));
}

int vlineColor(SDL_Surface *dst, Sint16 x, Sint16 y1, Sint16 y2, Uint32 color) {
  DRAW_BEGIN(dst);
  if (y1 > y2) { Sint16 t = y1; y1 = y2; y2 = t; }
  /* Y is an int, not a Sint16, so the loop still ends when y2 is 32767. Rows outside the clip
     rectangle are dropped one by one in plot(). */
  for (int y = y1; y <= y2; y++) plot(dst, x, y, color, 255);
  DRAW_END(dst);
}
int vlineRGBA(SDL_Surface *dst, Sint16 x, Sint16 y1, Sint16 y2, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return vlineColor(dst, x, y1, y2, RGBA(r, g, b, a));
}

int boxColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  DRAW_BEGIN(dst);
  if (y1 > y2) { Sint16 t = y1; y1 = y2; y2 = t; }
  /* Only the rows need ordering here, since span() orders x1 and x2 itself. Both corner rows are
     included, so y1 = y2 draws one row. */
  for (int y = y1; y <= y2; y++) span(dst, x1, x2, y, color);
  DRAW_END(dst);
}
int boxRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return boxColor(dst, x1, y1, x2, y2, RGBA(r, g, b, a));
}

int rectangleColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  if (x1 > x2) { Sint16 t = x1; x1 = x2; x2 = t; }
  if (y1 > y2) { Sint16 t = y1; y1 = y2; y2 = t; }
  DRAW_BEGIN(dst);
  span(dst, x1, x2, y1, color);
  /* The guards for a single row here and a single column below keep a flat rectangle from being
     drawn twice, which would show as a darker or denser line with a translucent colour. The sides
     start one row in for the same reason: the corners already belong to the spans. */
  if (y2 != y1) span(dst, x1, x2, y2, color);
  for (int y = y1 + 1; y < y2; y++) {
    plot(dst, x1, y, color, 255);
    if (x2 != x1) plot(dst, x2, y, color, 255);
  }
  DRAW_END(dst);
}
int rectangleRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return rectangleColor(dst, x1, y1, x2, y2, RGBA(r, g, b, a));
}

/* Bresenham's line; surface locked. */
static void line(SDL_Surface *s, int x1, int y1, int x2, int y2, Uint32 color) {
  const int dx = abs(x2 - x1), dy = -abs(y2 - y1);
  const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  /* Dy is kept negative, so err holds the balance of both axes in one number. For (0,0) to (3,1),
     dx = 3, dy = -1 and err starts at 2; the loop then plots (0,0), (1,0), (2,1), (3,1). */
  int err = dx + dy;
  for (;;) {
    plot(s, x1, y1, color, 255);
    /* The test comes after the plot, so the end point is drawn and a line of zero length still
       gives one pixel. */
    if (x1 == x2 && y1 == y2) break;
    /* E2 is taken once, before err changes, since both tests must see the same value; when both
       pass, the step is diagonal. */
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x1 += sx; }
    if (e2 <= dx) { err += dx; y1 += sy; }
  }
}

int lineColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  DRAW_BEGIN(dst);
  line(dst, x1, y1, x2, y2, color);
  DRAW_END(dst);
}
int lineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return lineColor(dst, x1, y1, x2, y2, RGBA(r, g, b, a));
}

/* Wu's anti-aliased line: two pixels across the line, weighted by distance. */
int aalineColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint32 color) {
  DRAW_BEGIN(dst);
  const int steep = abs(y2 - y1) > abs(x2 - x1);
  double ax = x1, ay = y1, bx = x2, by = y2;
  /* Steep lines swap x and y, so that the loop below always advances along the longer axis and the
     gradient stays within -1 to 1. The plots swap the coordinates back. */
  if (steep) { double t = ax; ax = ay; ay = t; t = bx; bx = by; by = t; }
  if (ax > bx) { double t = ax; ax = bx; bx = t; t = ay; ay = by; by = t; }
  /* After the swap above, bx equals ax only when both ends are the same point; the 0 avoids
     dividing by zero and one pixel is drawn. */
  const double gradient = bx == ax ? 0 : (by - ay) / (bx - ax);
  double y = ay;
  for (int x = (int)ax; x <= (int)bx; x++, y += gradient) {
    const int yi = (int)floor(y);
    /* The fraction of y splits 255 between the two neighbours. From (0,0) to (4,2) the gradient is
       0.5; at x = 1, y = 0.5 gives w2 = 127 and w1 = 128. On a whole y, w2 is 0 and plot() drops
       the second pixel. floor() rather than a cast keeps the fraction positive for negative y. */
    const int w2 = (int)((y - yi) * 255), w1 = 255 - w2;
    if (steep) {
      plot(dst, yi, x, color, w1);
      plot(dst, yi + 1, x, color, w2);
    } else {
      plot(dst, x, yi, color, w1);
      plot(dst, x, yi + 1, color, w2);
    }
  }
  DRAW_END(dst);
}
int aalineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return aalineColor(dst, x1, y1, x2, y2, RGBA(r, g, b, a));
}

/* ---- filled polygons: even-odd scan lines --------------------------------- */
static int cmp_int(const void *a, const void *b) { return *(const int *)a - *(const int *)b; }

/* Calls FILL for every span inside the polygon; surface locked. */
typedef void (*SpanFn)(SDL_Surface *s, int x1, int x2, int y, void *ctx);
/* Works row by row: collects where the edges cross the row, sorts the crossings and fills between
   pairs. XS needs room for n values, as an edge adds at most one crossing per row. With INTS and
   ALLOCATED the buffer is the caller's, grown when needed and handed back for the next call;
   without them it lives for this call only. Pass both or neither. */
static int scan_polygon(SDL_Surface *s, const int *vx, const int *vy, int n, SpanFn fill, void *ctx,
                        int **ints, int *allocated) {
  if (n < 3) return -1;
  int *xs = ints ? *ints : NULL;
  int have = allocated ? *allocated : 0;
  if (have < n) {
    /* If this fails, the old block is still valid and still held by *ints, so the caller loses
       nothing. */
    int *grown = (int *)realloc(xs, sizeof(int) * (size_t)n);
    if (!grown) return -1;
    xs = grown;
    have = n;
  }
  int miny = vy[0], maxy = vy[0];
  for (int i = 1; i < n; i++) {
    if (vy[i] < miny) miny = vy[i];
    if (vy[i] > maxy) maxy = vy[i];
  }
  /* Remembered before clipping, because the rule for the last row concerns the polygon's true
     bottom and not the lowest visible row. */
  const int bottom = maxy;
  if (miny < s->clip_rect.y) miny = s->clip_rect.y;
  if (maxy > s->clip_rect.y + s->clip_rect.h - 1) maxy = s->clip_rect.y + s->clip_rect.h - 1;
  for (int y = miny; y <= maxy; y++) {
    int count = 0;
    for (int i = 0; i < n; i++) {
      int x1 = vx[i], y1 = vy[i], x2 = vx[(i + 1) % n], y2 = vy[(i + 1) % n];
      /* Horizontal edges add no crossing; their ends are covered by the neighbouring edges, and y2
         - y1 would be a zero divisor below. */
      if (y1 == y2) continue;
      if (y1 > y2) { int t = x1; x1 = x2; x2 = t; t = y1; y1 = y2; y2 = t; }
      /* Edges are half-open, [y1, y2), but the polygon's bottom row is in. */
      if (y < y1 || y > y2 || (y == y2 && y != bottom)) continue;
      /* Interpolates along the edge, multiplying before dividing to keep precision: from (0,0) to
         (10,4), row 2 gives 0 + 2 * 10 / 4 = 5. */
      xs[count++] = x1 + (int)((long)(y - y1) * (x2 - x1) / (y2 - y1));
    }
    qsort(xs, (size_t)count, sizeof(int), cmp_int);
    /* Even-odd rule: crossings 0-1, 2-3 and so on bound the inside, so an area where the polygon
       overlaps itself twice is left empty. Both ends of a span are filled. */
    for (int i = 0; i + 1 < count; i += 2) fill(s, xs[i], xs[i + 1], y, ctx);
  }
  if (ints) {
    *ints = xs;
    *allocated = have;
  } else {
    free(xs);
  }
  return 0;
}

/* SpanFn adapter for a plain colour; CTX points to the Uint32 held by filledPolygonColorMT for the
   length of the call. */
static void fill_color(SDL_Surface *s, int x1, int x2, int y, void *ctx) {
  span(s, x1, x2, y, *(const Uint32 *)ctx);
}

/* The shared front of the filled polygons: checks the arguments, widens the points to int, and
   holds the lock on DST around the scan. The lock is released and the copy freed whether the scan
   succeeds or not. */
static int polygon_fill(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, SpanFn fn,
                        void *ctx, int **ints, int *allocated) {
  if (!vx || !vy || n < 3) return -1;
  /* One block holds both coordinate lists: the x values in the first n ints, the y values in the
     next n, hence xs and xs + n in the call below. */
  int *xs = (int *)malloc(sizeof(int) * (size_t)n * 2);
  if (!xs) return -1;
  for (int i = 0; i < n; i++) {
    xs[i] = vx[i];
    xs[n + i] = vy[i];
  }
  if (lock(dst) != 0) {
    free(xs);
    return -1;
  }
  const int result = scan_polygon(dst, xs, xs + n, n, fn, ctx, ints, allocated);
  unlock(dst);
  free(xs);
  return result;
}

int filledPolygonColorMT(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color,
                         int **polyInts, int *polyAllocated) {
  return polygon_fill(dst, vx, vy, n, fill_color, &color, polyInts, polyAllocated);
}
int filledPolygonRGBAMT(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g,
                        Uint8 b, Uint8 a, int **polyInts, int *polyAllocated) {
  return filledPolygonColorMT(dst, vx, vy, n, RGBA(r, g, b, a), polyInts, polyAllocated);
}
int filledPolygonColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color) {
  return filledPolygonColorMT(dst, vx, vy, n, color, NULL, NULL);
}
int filledPolygonRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g,
                      Uint8 b, Uint8 a) {
  return filledPolygonColor(dst, vx, vy, n, RGBA(r, g, b, a));
}

/* What fill_texture() needs besides the span, passed through the ctx pointer of scan_polygon(). It
   borrows the surface and does not free it. */
typedef struct {
  SDL_Surface *texture;
  /* Offsets added to the destination position before it is wrapped to the texture's size; they may
     be negative. */
  int dx, dy;
} Texture;

static void fill_texture(SDL_Surface *s, int x1, int x2, int y, void *ctx) {
  const Texture *t = (const Texture *)ctx;
  SDL_Surface *tex = t->texture;
  if (x1 > x2) { int tmp = x1; x1 = x2; x2 = tmp; }
  for (int x = x1; x <= x2; x++) {
    /* Unlike fill_color(), which leaves clipping to span(), this tests first and so avoids looking
       up texels for pixels that would be dropped. */
    if (!inside(s, x, y)) continue;
    /* The texture repeats in both directions. C's % keeps the sign of the left side, so a negative
       result needs one more tile width: x = 3, dx = -10, w = 16 gives -7, then 9. */
    int tx = (x + t->dx) % tex->w, ty = (y + t->dy) % tex->h;
    if (tx < 0) tx += tex->w;
    if (ty < 0) ty += tex->h;
    Uint8 r, g, b, a;
    SDL_GetRGBA(read_pixel(tex, tx, ty), tex->format, &r, &g, &b, &a);
    plot(s, x, y, RGBA(r, g, b, a), 255);
  }
}

int texturedPolygonMT(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, SDL_Surface *texture,
                      int texture_dx, int texture_dy, int **polyInts, int *polyAllocated) {
  /* A texture without area is refused here, before its size is used as a divisor in
     fill_texture(). */
  if (!texture || texture->w <= 0 || texture->h <= 0) return -1;
  Texture t = {texture, texture_dx, texture_dy};
  /* The texture stays locked for the whole fill because read_pixel() reads it directly;
     polygon_fill() locks only DST. It is unlocked on failure too. */
  if (SDL_MUSTLOCK(texture) && SDL_LockSurface(texture) != 0) return -1;
  const int result = polygon_fill(dst, vx, vy, n, fill_texture, &t, polyInts, polyAllocated);
  if (SDL_MUSTLOCK(texture)) SDL_UnlockSurface(texture);
  return result;
}
int texturedPolygon(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, SDL_Surface *texture,
                    int texture_dx, int texture_dy) {
  return texturedPolygonMT(dst, vx, vy, n, texture, texture_dx, texture_dy, NULL, NULL);
}

int polygonColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color) {
  if (!vx || !vy || n < 3) return -1;
  DRAW_BEGIN(dst);
  /* The modulo joins the last point to the first, so callers need not repeat the first point at
     the end. */
  for (int i = 0; i < n; i++) line(dst, vx[i], vy[i], vx[(i + 1) % n], vy[(i + 1) % n], color);
  DRAW_END(dst);
}
int polygonRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return polygonColor(dst, vx, vy, n, RGBA(r, g, b, a));
}
int aapolygonColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint32 color) {
  if (!vx || !vy || n < 3) return -1;
  /* No lock is taken here, as aalineColor() locks for each edge. Results are 0 or -1, so OR-ing
     them leaves -1 if an edge failed, while the remaining edges are still tried. */
  int result = 0;
  for (int i = 0; i < n; i++)
    result |= aalineColor(dst, vx[i], vy[i], vx[(i + 1) % n], vy[(i + 1) % n], color);
  return result;
}
int aapolygonRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return aapolygonColor(dst, vx, vy, n, RGBA(r, g, b, a));
}

/* Generates a Color and an RGBA function for one kind of triangle, handing the three corners as
   arrays to polygon function FN. FN must take the argument list of polygonColor. */
#define TRIGON(NAME, FN)                                                                      \
  int NAME##Color(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3,      \
                  Sint16 y3, Uint32 color) {                                                  \
    const Sint16 vx[3] = {x1, x2, x3}, vy[3] = {y1, y2, y3};                                  \
    return FN(dst, vx, vy, 3, color);                                                         \
  }                                                                                           \
  int NAME##RGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 x3,       \
                 Sint16 y3, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {                             \
    return NAME##Color(dst, x1, y1, x2, y2, x3, y3, RGBA(r, g, b, a));                        \
  }
TRIGON(trigon, polygonColor)
TRIGON(aatrigon, aapolygonColor)
TRIGON(filledTrigon, filledPolygonColor)

int thickLineColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 width, Uint32 color) {
  if (width <= 1) return lineColor(dst, x1, y1, x2, y2, color);
  const double dx = x2 - x1, dy = y2 - y1, len = sqrt(dx * dx + dy * dy);
  /* A line without length has no direction to derive a normal from, so a square around the point
     stands in for it and the division by len is avoided. */
  if (len == 0) return boxColor(dst, x1 - width / 2, y1 - width / 2, x1 + width / 2, y1 + width / 2, color);
  /* The normal, scaled to half the width, is added and subtracted at both ends to get four
     corners. From (0,0) to (10,0) with width 4, ny = 10 / 10 * 4 / 2 = 2, so the long sides lie at
     y = 2 and y = -2. The corners are listed around the outline so that the sides do not cross. */
  const double nx = -dy / len * width / 2.0, ny = dx / len * width / 2.0;
  const Sint16 vx[4] = {(Sint16)lround(x1 + nx), (Sint16)lround(x2 + nx), (Sint16)lround(x2 - nx),
                        (Sint16)lround(x1 - nx)};
  const Sint16 vy[4] = {(Sint16)lround(y1 + ny), (Sint16)lround(y2 + ny), (Sint16)lround(y2 - ny),
                        (Sint16)lround(y1 - ny)};
  return filledPolygonColor(dst, vx, vy, 4, color);
}
int thickLineRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Uint8 width, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return thickLineColor(dst, x1, y1, x2, y2, width, RGBA(r, g, b, a));
}

/* ---- ellipses, circles, arcs and pies ------------------------------------- */
/* Midpoint ellipse; FILLED draws spans between the symmetric points. */
static int ellipse(SDL_Surface *dst, int cx, int cy, int rx, int ry, Uint32 color, int filled) {
  if (rx < 0 || ry < 0) return -1;
  DRAW_BEGIN(dst);
  /* A zero radius gives a straight line, or one pixel if both are zero. It is handled apart
     because ry = 0 would divide by zero below. */
  if (rx == 0 || ry == 0) {
    if (rx == 0) for (int y = cy - ry; y <= cy + ry; y++) plot(dst, cx, y, color, 255);
    else span(dst, cx - rx, cx + rx, cy, color);
    DRAW_END(dst);
  }
  /* For each row the widest x inside the ellipse; the outline joins the
     row ends so that no gaps are left at the steep parts. */
  int prev = -1;
  /* Goes from the top row to the middle and mirrors each row downwards. With rx = 10 and ry = 5,
     dy = 5 gives dx = 0, dy = 4 gives 10 * sqrt(0.36) = 6, and dy = 3 gives 8. */
  for (int dy = ry; dy >= 0; dy--) {
    const double t = 1.0 - (double)dy * dy / ((double)ry * ry);
    const int dx = (int)lround(rx * sqrt(t > 0 ? t : 0));
    if (filled) {
      span(dst, cx - dx, cx + dx, cy - dy, color);
      /* The middle row is its own mirror image; the test keeps it from being drawn, and blended,
         twice. */
      if (dy) span(dst, cx - dx, cx + dx, cy + dy, color);
    } else {
      /* Starts one past the previous row's end: in the example above, row dy = 4 covers x 1 to 6
         after row dy = 5 ended at 0. When the width has not grown, just the end pixel is drawn. */
      const int from = prev < 0 ? dx : (prev + 1 < dx ? prev + 1 : dx);
      for (int x = from; x <= dx; x++) {
        plot(dst, cx + x, cy - dy, color, 255);
        plot(dst, cx - x, cy - dy, color, 255);
        if (dy) {
          plot(dst, cx + x, cy + dy, color, 255);
          plot(dst, cx - x, cy + dy, color, 255);
        }
      }
    }
    prev = dx;
  }
  DRAW_END(dst);
}

int ellipseColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color) {
  return ellipse(dst, x, y, rx, ry, color, 0);
}
int ellipseRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return ellipseColor(dst, x, y, rx, ry, RGBA(r, g, b, a));
}
int aaellipseColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color) {
  return ellipse(dst, x, y, rx, ry, color, 0);
}
int aaellipseRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return aaellipseColor(dst, x, y, rx, ry, RGBA(r, g, b, a));
}
int filledEllipseColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint32 color) {
  return ellipse(dst, x, y, rx, ry, color, 1);
}
int filledEllipseRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rx, Sint16 ry, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return filledEllipseColor(dst, x, y, rx, ry, RGBA(r, g, b, a));
}
int circleColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint32 color) {
  return ellipse(dst, x, y, rad, rad, color, 0);
}
int circleRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return circleColor(dst, x, y, rad, RGBA(r, g, b, a));
}
int aacircleColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint32 color) {
  return ellipse(dst, x, y, rad, rad, color, 0);
}
int aacircleRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return aacircleColor(dst, x, y, rad, RGBA(r, g, b, a));
}
int filledCircleColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint32 color) {
  return ellipse(dst, x, y, rad, rad, color, 1);
}
int filledCircleRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return filledCircleColor(dst, x, y, rad, RGBA(r, g, b, a));
}

/* Angles in degrees, clockwise from the positive x axis (screen y down). */
int arcColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint32 color) {
  if (rad < 0) return -1;
  DRAW_BEGIN(dst);
  /* Adding 360 before the second modulo brings negative angles into 0-359: -90 becomes 270. */
  start = (Sint16)(((start % 360) + 360) % 360);
  end = (Sint16)(((end % 360) + 360) % 360);
  /* The end has to lie beyond the start. 270 to 360 first becomes 270 to 0 and is then restored to
     360; equal angles, such as 0 and 360, give a full circle. */
  if (end <= start) end = (Sint16)(end + 360);
  /* A full circle is about 6.3 * rad pixels long, so 8 * rad steps move less than a pixel each and
     leave no gaps. The extra 8 keeps the divisor above zero when rad is 0. */
  const int steps = rad * 8 + 8;
  int px = 0, py = 0;
  for (int i = 0; i <= steps; i++) {
    const double angle = (start + (end - start) * (double)i / steps) * M_PI / 180.0;
    const int ax = x + (int)lround(rad * cos(angle)), ay = y + (int)lround(rad * sin(angle));
    /* Several steps may round to the same pixel; skipping repeats prevents a translucent colour
       from piling up there. */
    if (i == 0 || ax != px || ay != py) plot(dst, ax, ay, color, 255);
    px = ax;
    py = ay;
  }
  DRAW_END(dst);
}
int arcRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return arcColor(dst, x, y, rad, start, end, RGBA(r, g, b, a));
}

/* Builds a polygon from the centre and points along the arc, then leaves the drawing to the
   polygon functions. Angles are normalised as in arcColor(), so equal angles mean a full turn. */
static int pie(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint32 color,
               int filled) {
  if (rad < 0) return -1;
  int s = ((start % 360) + 360) % 360, e = ((end % 360) + 360) % 360;
  if (e <= s) e += 360;
  /* About one segment per 5 degrees: a quarter gives 90 / 5 + 2 = 20. A full turn gives 74, which
     makes 75 arc points plus the centre, 76 in all, and fits the arrays of 80. */
  const int segments = (e - s) / 5 + 2;
  Sint16 vx[80], vy[80];
  int n = 0;
  vx[n] = x;
  vy[n++] = y;
  for (int i = 0; i <= segments && n < 80; i++) {
    const double angle = (s + (e - s) * (double)i / segments) * M_PI / 180.0;
    vx[n] = (Sint16)(x + lround(rad * cos(angle)));
    vy[n++] = (Sint16)(y + lround(rad * sin(angle)));
  }
  return filled ? filledPolygonColor(dst, vx, vy, n, color) : polygonColor(dst, vx, vy, n, color);
}
int pieColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint32 color) {
  return pie(dst, x, y, rad, start, end, color, 0);
}
int pieRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return pieColor(dst, x, y, rad, start, end, RGBA(r, g, b, a));
}
int filledPieColor(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint32 color) {
  return pie(dst, x, y, rad, start, end, color, 1);
}
int filledPieRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, Sint16 rad, Sint16 start, Sint16 end, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return filledPieColor(dst, x, y, rad, start, end, RGBA(r, g, b, a));
}

int roundedRectangleColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 rad, Uint32 color) {
  if (x1 > x2) { Sint16 t = x1; x1 = x2; x2 = t; }
  if (y1 > y2) { Sint16 t = y1; y1 = y2; y2 = t; }
  /* The radius is limited to half of the shorter side so that opposite corners cannot overlap; a
     box from x 10 to 20 allows 5 at most. */
  if (rad > (x2 - x1) / 2) rad = (Sint16)((x2 - x1) / 2);
  if (rad > (y2 - y1) / 2) rad = (Sint16)((y2 - y1) / 2);
  if (rad <= 0) return rectangleColor(dst, x1, y1, x2, y2, color);
  int result = 0;
  result |= hlineColor(dst, x1 + rad, x2 - rad, y1, color);
  result |= hlineColor(dst, x1 + rad, x2 - rad, y2, color);
  result |= vlineColor(dst, x1, y1 + rad, y2 - rad, color);
  result |= vlineColor(dst, x2, y1 + rad, y2 - rad, color);
  /* Corners run top left, top right, bottom right, bottom left. Angles grow clockwise on screen,
     so 180 to 270 is the upper left quarter. */
  result |= arcColor(dst, x1 + rad, y1 + rad, rad, 180, 270, color);
  result |= arcColor(dst, x2 - rad, y1 + rad, rad, 270, 360, color);
  result |= arcColor(dst, x2 - rad, y2 - rad, rad, 0, 90, color);
  result |= arcColor(dst, x1 + rad, y2 - rad, rad, 90, 180, color);
  return result;
}
int roundedRectangleRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return roundedRectangleColor(dst, x1, y1, x2, y2, rad, RGBA(r, g, b, a));
}

int roundedBoxColor(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 rad, Uint32 color) {
  if (x1 > x2) { Sint16 t = x1; x1 = x2; x2 = t; }
  if (y1 > y2) { Sint16 t = y1; y1 = y2; y2 = t; }
  if (rad > (x2 - x1) / 2) rad = (Sint16)((x2 - x1) / 2);
  if (rad > (y2 - y1) / 2) rad = (Sint16)((y2 - y1) / 2);
  if (rad <= 0) return boxColor(dst, x1, y1, x2, y2, color);
  DRAW_BEGIN(dst);
  for (int y = y1; y <= y2; y++) {
    int inset = 0;
    /* Dy is the distance in rows from the nearer corner centre, and 0 in the straight middle part.
       With rad = 5, the row y1 + 1 has dy = 4 and inset 5 - sqrt(25 - 16) = 2. One span per row
       means no pixel is blended twice. */
    const int dy = y < y1 + rad ? y1 + rad - y : (y > y2 - rad ? y - (y2 - rad) : 0);
    if (dy) inset = rad - (int)lround(sqrt((double)rad * rad - (double)dy * dy));
    span(dst, x1 + inset, x2 - inset, y, color);
  }
  DRAW_END(dst);
}
int roundedBoxRGBA(SDL_Surface *dst, Sint16 x1, Sint16 y1, Sint16 x2, Sint16 y2, Sint16 rad, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return roundedBoxColor(dst, x1, y1, x2, y2, rad, RGBA(r, g, b, a));
}

/* De Casteljau on N control points, S steps. */
int bezierColor(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, int s, Uint32 color) {
  /* 64 is the size of the px and py work arrays. */
  if (!vx || !vy || n < 3 || s < 2 || n > 64) return -1;
  DRAW_BEGIN(dst);
  double px[64], py[64];
  int lx = vx[0], ly = vy[0];
  /* Step 0 is left out since the curve starts at the first control point, already in lx, ly. At
     the last step t is 1, which lands on the last control point. */
  for (int step = 1; step <= s; step++) {
    const double t = (double)step / s;
    /* The reduction below overwrites the points, so each step starts from a fresh copy. */
    for (int i = 0; i < n; i++) {
      px[i] = vx[i];
      py[i] = vy[i];
    }
    for (int k = n - 1; k > 0; k--) {
      for (int i = 0; i < k; i++) {
        /* Going upwards in place works because px[i + 1] still holds the value of the previous
           round. For x values 0, 10, 0 and t = 0.5, the first round gives 5, 5 and the second 5,
           the point on the curve. */
        px[i] += (px[i + 1] - px[i]) * t;
        py[i] += (py[i + 1] - py[i]) * t;
      }
    }
    const int x = (int)lround(px[0]), y = (int)lround(py[0]);
    line(dst, lx, ly, x, y, color);
    lx = x;
    ly = y;
  }
  DRAW_END(dst);
}
int bezierRGBA(SDL_Surface *dst, const Sint16 *vx, const Sint16 *vy, int n, int s, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return bezierColor(dst, vx, vy, n, s, RGBA(r, g, b, a));
}

/* ---- text with a game's bitmap font -------------------------------------- */
static const Uint8 *font_data;
/* Cell size in pixels and rotation in quarter turns, shared by all text calls and kept until set
   again. */
static Uint32 font_w = 8, font_h = 8, font_rotation;

/* Keeps the pointer and does not copy the data, so the font must outlive the text drawn with it. A
   NULL font, or a zero size, falls back to 8 for the size concerned. */
void gfxPrimitivesSetFont(const void *fontdata, Uint32 cw, Uint32 ch) {
  font_data = (const Uint8 *)fontdata;
  font_w = fontdata && cw ? cw : 8;
  font_h = fontdata && ch ? ch : 8;
}

/* The mask wraps the value to 0-3, so 4 means upright again. */
void gfxPrimitivesSetFontRotation(Uint32 rotation) { font_rotation = rotation & 3; }

int characterColor(SDL_Surface *dst, Sint16 x, Sint16 y, char c, Uint32 color) {
  /* Returns 0, not -1, when there is no font or the cells are wider than the one byte per row read
     below. */
  if (!font_data || font_w > 8) return 0;
  DRAW_BEGIN(dst);
  /* The cast to unsigned char keeps characters above 127 from giving a negative offset where char
     is signed. With 8 rows, 'A' (65) starts at byte 520. */
  const Uint8 *glyph = font_data + (size_t)(unsigned char)c * font_h;
  for (Uint32 row = 0; row < font_h; row++) {
    for (Uint32 col = 0; col < font_w; col++) {
      /* The highest bit is the leftmost pixel. Clear bits are skipped, so the background shows
         through. */
      if (!(glyph[row] & (0x80 >> col))) continue;
      int px = (int)col, py = (int)row;
      switch (font_rotation) {
        /* Rotation happens inside the cell, so x, y stays the top left corner of the result. The
           glyph's top left pixel goes to the top right at 1 (clockwise), to the bottom right at 2
           and to the bottom left at 3. */
        case 1: px = (int)(font_h - 1 - row); py = (int)col; break;
        case 2: px = (int)(font_w - 1 - col); py = (int)(font_h - 1 - row); break;
        case 3: px = (int)row; py = (int)(font_w - 1 - col); break;
        default: break;
      }
      plot(dst, x + px, y + py, color, 255);
    }
  }
  DRAW_END(dst);
}
int characterRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, char c, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return characterColor(dst, x, y, c, RGBA(r, g, b, a));
}
int stringColor(SDL_Surface *dst, Sint16 x, Sint16 y, const char *s, Uint32 color) {
  if (!s) return -1;
  int result = 0;
  /* The pen advances in the direction of the rotated text: right at 0, down at 1, left at 2, up at
     3. The step is font_w even when vertical, since the cell's width then lies along y. */
  const int step_x = font_rotation & 1 ? 0 : (font_rotation == 2 ? -(int)font_w : (int)font_w);
  const int step_y = font_rotation & 1 ? (font_rotation == 1 ? (int)font_w : -(int)font_w) : 0;
  for (int i = 0; s[i]; i++) {
    result |= characterColor(dst, (Sint16)(x + i * step_x), (Sint16)(y + i * step_y), s[i], color);
  }
  return result;
}
int stringRGBA(SDL_Surface *dst, Sint16 x, Sint16 y, const char *s, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  return stringColor(dst, x, y, s, RGBA(r, g, b, a));
}
