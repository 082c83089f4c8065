// The software scaler behind scaled modes: area-weighted means of the game's
// screen onto the display, with loops of their own for the exact 2:1 box
// from RGB565 and 8-bit screens onto an RGB565 display, the console's case.

#include "SDL_fbscale.h"

#include "SDL_error.h"

namespace {

// RGB565 split over a word: red and blue in the low half, green in the high
// half, each with room above it for the sum of four.
constexpr Uint32 split_mask = 0x07E0F81F;
constexpr Uint32 split_round = (2u << 21) | (2u << 11) | 2u; // half of 4 in each field

constexpr Uint32 split565(Uint32 p)
{
    return (p | (p << 16)) & split_mask;
}

// The rounded mean of four split pixels whose sum (rounding included) is
// `sum`, as an RGB565 pixel.
constexpr Uint32 join565(Uint32 sum)
{
    const Uint32 m = (sum >> 2) & split_mask;
    return (m | (m >> 16)) & 0xFFFF;
}

static_assert(join565(4 * split565(0xFFFF) + split_round) == 0xFFFF);
static_assert(join565(split565(0xF800) + split565(0xF800) + split565(0) + split565(0) +
                      split_round) == (16u << 11));

int shift_of(Uint32 mask)
{
    int shift = 0;
    if (mask == 0) {
        return 0;
    }
    while ((mask & 1) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

int bits_of(Uint32 mask)
{
    int bits = 0;
    for (mask >>= shift_of(mask); (mask & 1) != 0; mask >>= 1) {
        ++bits;
    }
    return bits;
}

bool is_565(const FB_ScaleFormat &f)
{
    return f.bytes == 2 && f.rmask == 0xF800 && f.gmask == 0x07E0 && f.bmask == 0x001F;
}

enum Kind { generic = 0, box565from16 = 1, box565from8 = 2 };

// Taps of an axis of `n` screen lines shown as `m` (m <= n): output i covers
// [i*n, (i+1)*n) in units of 1/m screen line.
int make_taps(FB_ScaleTaps *taps, Uint16 *weights, int at, int n, int m)
{
    for (int i = 0; i < m; ++i) {
        const long lo = static_cast<long>(i) * n;
        const long hi = lo + n;
        const int first = static_cast<int>(lo / m);
        const int last = static_cast<int>((hi + m - 1) / m) - 1;
        taps[i].first = first;
        taps[i].count = last - first + 1;
        taps[i].weight_at = at;
        long before = 0;
        for (int j = first; j <= last; ++j) {
            long end = static_cast<long>(j + 1) * m;
            if (end > hi) {
                end = hi;
            }
            const long upto = (256 * (end - lo) + n / 2) / n;
            weights[at++] = static_cast<Uint16>(upto - before);
            before = upto;
        }
    }
    return at;
}

inline Uint32 load_pixel(const Uint8 *p, int bytes)
{
    switch (bytes) {
    case 1:
        return *p;
    case 2:
        return *reinterpret_cast<const Uint16 *>(p);
    case 3:
        return static_cast<Uint32>(p[0]) | (static_cast<Uint32>(p[1]) << 8) |
               (static_cast<Uint32>(p[2]) << 16);
    default:
        return *reinterpret_cast<const Uint32 *>(p);
    }
}

inline void store_pixel(Uint8 *p, int bytes, Uint32 v)
{
    switch (bytes) {
    case 2:
        *reinterpret_cast<Uint16 *>(p) = static_cast<Uint16>(v);
        break;
    case 3:
        p[0] = static_cast<Uint8>(v);
        p[1] = static_cast<Uint8>(v >> 8);
        p[2] = static_cast<Uint8>(v >> 16);
        break;
    default:
        *reinterpret_cast<Uint32 *>(p) = v;
        break;
    }
}

inline Uint32 to_width(Uint32 v, const int *shift)
{
    return (v >> shift[0]) << shift[1];
}

// A screen pixel's channels in display units.
inline void channels(const FB_Scaler *s, const Uint8 *p, Uint32 *r, Uint32 *g, Uint32 *b)
{
    if (s->src_format.bytes == 1) {
        const Uint8 *c = s->pal_rgb[*p];
        *r = c[0];
        *g = c[1];
        *b = c[2];
        return;
    }
    const Uint32 v = load_pixel(p, s->src_format.bytes);
    *r = to_width((v & s->src_format.rmask) >> s->src_rshift, s->rshift);
    *g = to_width((v & s->src_format.gmask) >> s->src_gshift, s->gshift);
    *b = to_width((v & s->src_format.bmask) >> s->src_bshift, s->bshift);
}

// Any ratio, any formats: picture columns x0..x1-1 of picture rows y0..y1-1.
void scale_generic(FB_Scaler *s, Uint8 *page, int x0, int x1, int y0, int y1)
{
    const int src_bytes = s->src_format.bytes;
    const int dst_bytes = s->dst_format.bytes;
    for (int oy = y0; oy < y1; ++oy) {
        Uint32 *acc = s->accum;
        SDL_memset(acc, 0, static_cast<size_t>(x1 - x0) * 3 * sizeof(Uint32));
        const FB_ScaleTaps &rt = s->rows[oy];
        for (int k = 0; k < rt.count; ++k) {
            const Uint32 wy = s->weights[rt.weight_at + k];
            if (wy == 0) {
                continue;
            }
            const Uint8 *line = s->src + static_cast<long>(rt.first + k) * s->src_pitch;
            for (int ox = x0; ox < x1; ++ox) {
                const FB_ScaleTaps &ct = s->cols[ox];
                Uint32 r = 0, g = 0, b = 0;
                const Uint8 *p = line + static_cast<long>(ct.first) * src_bytes;
                for (int kk = 0; kk < ct.count; ++kk, p += src_bytes) {
                    const Uint32 wx = s->weights[ct.weight_at + kk];
                    Uint32 cr, cg, cb;
                    channels(s, p, &cr, &cg, &cb);
                    r += wx * cr;
                    g += wx * cg;
                    b += wx * cb;
                }
                Uint32 *a = acc + 3 * (ox - x0);
                a[0] += wy * r;
                a[1] += wy * g;
                a[2] += wy * b;
            }
        }
        Uint8 *out = page + static_cast<long>(s->out_y + oy) * s->dst_pitch +
                     static_cast<long>(s->out_x + x0) * dst_bytes;
        for (int ox = x0; ox < x1; ++ox, out += dst_bytes) {
            const Uint32 *a = acc + 3 * (ox - x0);
            const Uint32 v = (((a[0] + 32768) >> 16) << s->dst_rshift) |
                             (((a[1] + 32768) >> 16) << s->dst_gshift) |
                             (((a[2] + 32768) >> 16) << s->dst_bshift);
            store_pixel(out, dst_bytes, v);
        }
    }
}

} // namespace

extern "C" {

#if !defined(__arm__)
// The plain loops; on ARM SDL_fbscale_arm.S has them.
void FB_Scale2x565Row16(Uint16 *dst, const Uint16 *s0, const Uint16 *s1, int n)
{
    // Two screen pixels a word: red and blue of the first with green of the
    // second in place, the rest a half-word rotation away.
    for (int i = 0; i < n; ++i) {
        Uint32 a, b;
        __builtin_memcpy(&a, s0 + 2 * i, sizeof a);
        __builtin_memcpy(&b, s1 + 2 * i, sizeof b);
        const Uint32 ra = a & ~split_mask;
        const Uint32 rb = b & ~split_mask;
        const Uint32 sum = (a & split_mask) + (b & split_mask) + ((ra >> 16) | (ra << 16)) +
                           ((rb >> 16) | (rb << 16)) + split_round;
        dst[i] = static_cast<Uint16>(join565(sum));
    }
}

void FB_Scale2x565Row8(Uint16 *dst, const Uint8 *s0, const Uint8 *s1, int n, const Uint32 *palette)
{
    // The palette holds each entry split, doubled and with a quarter of the
    // rounding in every field: four of them make the sum of a mean.
    for (int i = 0; i < n; ++i) {
        const Uint32 sum = palette[s0[2 * i]] + palette[s0[2 * i + 1]] + palette[s1[2 * i]] +
                           palette[s1[2 * i + 1]];
        const Uint32 m = (sum >> 3) & split_mask;
        dst[i] = static_cast<Uint16>(m | (m >> 16));
    }
}
#endif

int FB_ScalerInit(FB_Scaler *s, int src_w, int src_h, const FB_ScaleFormat *src_format, int disp_w,
                  int disp_h, const FB_ScaleFormat *dst_format)
{
    SDL_memset(s, 0, sizeof(*s));
    if (src_w <= 0 || src_h <= 0 || disp_w <= 0 || disp_h <= 0) {
        SDL_SetError("Cannot scale a %dx%d screen onto a %dx%d display", src_w, src_h, disp_w,
                     disp_h);
        return -1;
    }
    if (dst_format->bytes < 2 || dst_format->bytes > 4 || src_format->bytes < 1 ||
        src_format->bytes > 4) {
        SDL_SetError("Cannot scale a %d-byte screen onto a %d-byte display", src_format->bytes,
                     dst_format->bytes);
        return -1;
    }
    s->src_w = src_w;
    s->src_h = src_h;
    s->src_format = *src_format;
    s->dst_format = *dst_format;

    // The largest picture with the screen's shape that fits; never enlarged.
    int out_w = src_w;
    int out_h = src_h;
    if (src_w > disp_w || src_h > disp_h) {
        if (static_cast<long>(src_w) * disp_h >= static_cast<long>(src_h) * disp_w) {
            out_w = disp_w;
            out_h = static_cast<int>((static_cast<long>(src_h) * disp_w + src_w / 2) / src_w);
        } else {
            out_h = disp_h;
            out_w = static_cast<int>((static_cast<long>(src_w) * disp_h + src_h / 2) / src_h);
        }
        out_w = out_w < 1 ? 1 : out_w;
        out_h = out_h < 1 ? 1 : out_h;
    }
    s->out_w = out_w;
    s->out_h = out_h;
    s->out_x = (disp_w - out_w) / 2;
    s->out_y = (disp_h - out_h) / 2;

    s->dst_rshift = shift_of(dst_format->rmask);
    s->dst_gshift = shift_of(dst_format->gmask);
    s->dst_bshift = shift_of(dst_format->bmask);
    s->src_rshift = shift_of(src_format->rmask);
    s->src_gshift = shift_of(src_format->gmask);
    s->src_bshift = shift_of(src_format->bmask);
    const Uint32 src_masks[3] = {src_format->rmask, src_format->gmask, src_format->bmask};
    const Uint32 dst_masks[3] = {dst_format->rmask, dst_format->gmask, dst_format->bmask};
    int *shifts[3] = {s->rshift, s->gshift, s->bshift};
    for (int c = 0; c < 3; ++c) {
        // Through 8 bits, as SDL's blitters take a colour: widen by shifting
        // left, narrow by dropping the low bits.
        const int from = src_format->bytes == 1 ? 8 : bits_of(src_masks[c]);
        const int to = bits_of(dst_masks[c]);
        shifts[c][0] = from > to ? from - to : 0;
        shifts[c][1] = to > from ? to - from : 0;
    }

    const bool box = src_w == 2 * out_w && src_h == 2 * out_h;
    if (box && is_565(*dst_format) && is_565(*src_format)) {
        s->kind = box565from16;
    } else if (box && is_565(*dst_format) && src_format->bytes == 1) {
        s->kind = box565from8;
    } else {
        s->kind = generic;
    }

    const int col_taps = (src_w + out_w - 1) / out_w + 1;
    const int row_taps = (src_h + out_h - 1) / out_h + 1;
    s->cols = static_cast<FB_ScaleTaps *>(SDL_malloc(sizeof(FB_ScaleTaps) * out_w));
    s->rows = static_cast<FB_ScaleTaps *>(SDL_malloc(sizeof(FB_ScaleTaps) * out_h));
    s->weights =
        static_cast<Uint16 *>(SDL_malloc(sizeof(Uint16) * (static_cast<size_t>(out_w) * col_taps +
                                                           static_cast<size_t>(out_h) * row_taps)));
    s->accum = static_cast<Uint32 *>(SDL_malloc(sizeof(Uint32) * 3 * out_w));
    if (s->cols == nullptr || s->rows == nullptr || s->weights == nullptr || s->accum == nullptr) {
        FB_ScalerFree(s);
        SDL_OutOfMemory();
        return -1;
    }
    const int at = make_taps(s->cols, s->weights, 0, src_w, out_w);
    make_taps(s->rows, s->weights, at, src_h, out_h);
    return 0;
}

void FB_ScalerFree(FB_Scaler *s)
{
    SDL_free(s->cols);
    SDL_free(s->rows);
    SDL_free(s->weights);
    SDL_free(s->accum);
    s->cols = nullptr;
    s->rows = nullptr;
    s->weights = nullptr;
    s->accum = nullptr;
}

void FB_ScalerSetPalette(FB_Scaler *s, const SDL_Color *colors, int first, int count)
{
    for (int i = 0; i < count && first + i < 256; ++i) {
        const SDL_Color &c = colors[i];
        Uint8 *rgb = s->pal_rgb[first + i];
        rgb[0] = static_cast<Uint8>(to_width(c.r, s->rshift));
        rgb[1] = static_cast<Uint8>(to_width(c.g, s->gshift));
        rgb[2] = static_cast<Uint8>(to_width(c.b, s->bshift));
        const Uint32 pixel = (static_cast<Uint32>(rgb[0]) << s->dst_rshift) |
                             (static_cast<Uint32>(rgb[1]) << s->dst_gshift) |
                             (static_cast<Uint32>(rgb[2]) << s->dst_bshift);
        s->palette[first + i] = (split565(pixel) << 1) | (split_round >> 1);
    }
}

void FB_ScaleCovered(const FB_Scaler *s, const SDL_Rect *r, SDL_Rect *out)
{
    out->x = out->y = 0;
    out->w = out->h = 0;
    int x0 = r->x, y0 = r->y;
    int x1 = r->x + r->w, y1 = r->y + r->h;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > s->src_w ? s->src_w : x1;
    y1 = y1 > s->src_h ? s->src_h : y1;
    if (x0 >= x1 || y0 >= y1 || s->cols == nullptr) {
        return;
    }
    // Picture pixel i covers screen lines [i*n/m, (i+1)*n/m).
    const int ox0 = static_cast<int>(static_cast<long>(x0) * s->out_w / s->src_w);
    const int ox1 = static_cast<int>((static_cast<long>(x1) * s->out_w - 1) / s->src_w) + 1;
    const int oy0 = static_cast<int>(static_cast<long>(y0) * s->out_h / s->src_h);
    const int oy1 = static_cast<int>((static_cast<long>(y1) * s->out_h - 1) / s->src_h) + 1;
    out->x = static_cast<Sint16>(ox0);
    out->y = static_cast<Sint16>(oy0);
    out->w = static_cast<Uint16>((ox1 > s->out_w ? s->out_w : ox1) - ox0);
    out->h = static_cast<Uint16>((oy1 > s->out_h ? s->out_h : oy1) - oy0);
}

void FB_ScaleRect(FB_Scaler *s, Uint8 *page, const SDL_Rect *r)
{
    SDL_Rect c;
    FB_ScaleCovered(s, r, &c);
    if (c.w == 0 || c.h == 0) {
        return;
    }
    const int x0 = c.x, x1 = c.x + c.w, y0 = c.y, y1 = c.y + c.h;
    switch (s->kind) {
    case box565from16:
    case box565from8:
        for (int oy = y0; oy < y1; ++oy) {
            auto *dst =
                reinterpret_cast<Uint16 *>(page + static_cast<long>(s->out_y + oy) * s->dst_pitch) +
                s->out_x + x0;
            const Uint8 *l0 = s->src + static_cast<long>(2 * oy) * s->src_pitch;
            const Uint8 *l1 = l0 + s->src_pitch;
            if (s->kind == box565from16) {
                FB_Scale2x565Row16(dst, reinterpret_cast<const Uint16 *>(l0) + 2 * x0,
                                   reinterpret_cast<const Uint16 *>(l1) + 2 * x0, x1 - x0);
            } else {
                FB_Scale2x565Row8(dst, l0 + 2 * x0, l1 + 2 * x0, x1 - x0, s->palette);
            }
        }
        break;
    default:
        scale_generic(s, page, x0, x1, y0, y1);
        break;
    }
}

} // extern "C"
