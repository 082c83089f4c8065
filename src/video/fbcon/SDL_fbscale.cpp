// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The software scaler behind scaled modes: area-weighted means of the game's
// screen onto the display.  Its loops' names start with scale_, so that a
// profile shows them as the scaler's.
//
// Every ratio goes through two passes with integer taps worked out once per
// mode: across each screen line needed (each screen pixel taken to display
// units once, then the column taps summed), then down (the row taps of the
// lines just summed).  The sums are exact integers, so the order changes
// nothing: each display pixel is the same rounded mean a direct sum over its
// box gives.  For an RGB565-like display the three channels of a sum travel
// in one 64-bit word with room for the largest sum of each, so a tap is one
// multiply-add for all three.  The exact 2:1 box from RGB565, 8-bit and
// XRGB8888 screens onto an RGB565 display, the console's commonest case, has
// loops of its own.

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

// XRGB8888 with each channel cut to RGB565's width where it stands: blue in
// bits 3-7, green 10-15, red 19-23.  Four of them sum without a carry from
// one channel into the next (two bits free above blue and green).
constexpr Uint32 cut8888_mask = 0x00F8FCF8;
constexpr Uint32 cut8888_round = (2u << 19) | (2u << 10) | (2u << 3);

constexpr Uint32 join8888(Uint32 sum)
{
    return ((sum >> 10) & 0xF800) | ((sum >> 7) & 0x07E0) | ((sum >> 5) & 0x001F);
}

static_assert(join8888(4 * (0xFFFFFFFFu & cut8888_mask) + cut8888_round) == 0xFFFF);
static_assert(join8888((0x00080000u & cut8888_mask) + (0x00100000u & cut8888_mask) +
                       cut8888_round) == (1u << 11)); // red 1 and 2 of 5 bits, and 0, 0: 3/4 -> 1

// The two passes' sums: red and blue share a word, blue in the low half and
// red in the high half, green (shifted up by 5) has one of its own.  A
// column sum of channels of up to 8 bits (weights summing to 256) fills at
// most 16 bits of a half.  The row sums would not fit, so a column sum goes
// on split at bit 8 of each half: its high parts and its low parts are
// summed apart, each again within 16 bits, and joined at the end (below).
constexpr Uint32 lanes_low = 0x00FF00FF;
constexpr int green_up = 5;
static_assert(Uint32{255} * 256 < 65536);              // a column sum in a half
static_assert(Uint32{255} * 256 + 128 < 65536);         // the joined row sum, rounding included
static_assert((Uint32{255} << green_up) * 65536 + (Uint32{32768} << green_up) <= 0xFFFFFFFFu);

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

bool is_8888(const FB_ScaleFormat &f)
{
    return f.bytes == 4 && f.rmask == 0x00FF0000 && f.gmask == 0x0000FF00 && f.bmask == 0x000000FF;
}

enum Kind { generic_lanes = 0, box565from16 = 2, box565from8 = 3, box565from32 = 4 };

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

inline Uint32 to_width(Uint32 v, const int *shift)
{
    return (v >> shift[0]) << shift[1];
}

// A screen pixel of `Bytes` bytes as it is stored.
template <int Bytes> inline Uint32 load_pixel(const Uint8 *p)
{
    if constexpr (Bytes == 1) {
        return *p;
    } else if constexpr (Bytes == 2) {
        return *reinterpret_cast<const Uint16 *>(p); // screen lines and pixels are aligned
    } else if constexpr (Bytes == 3) {
        return static_cast<Uint32>(p[0]) | (static_cast<Uint32>(p[1]) << 8) |
               (static_cast<Uint32>(p[2]) << 16);
    } else {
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

// One channel of a screen pixel in display units: mask, one shift down to
// the display's width (dropping the low bits), one shift up where the
// screen's channel is narrower.
struct Channel {
    Uint32 mask;
    int down, up;
};

inline Uint32 take(Uint32 v, const Channel &c)
{
    return ((v & c.mask) >> c.down) << c.up;
}

// A screen pixel in the two passes' units: red and blue in one word, green
// in another.
struct Lanes {
    Uint32 rb, g;
};

template <int Bytes> struct Convert {
    const FB_Scaler *s;
    Channel r, g, b;
    explicit Convert(const FB_Scaler *sc)
        : s(sc), r{sc->src_format.rmask, sc->src_rshift + sc->rshift[0], sc->rshift[1]},
          g{sc->src_format.gmask, sc->src_gshift + sc->gshift[0], sc->gshift[1]},
          b{sc->src_format.bmask, sc->src_bshift + sc->bshift[0], sc->bshift[1]}
    {
    }
    Lanes operator()(const Uint8 *p) const
    {
        if constexpr (Bytes == 1) {
            const Uint32 *e = s->pal_lanes[*p];
            return {e[0], e[1]};
        } else {
            const Uint32 v = load_pixel<Bytes>(p);
            return {(take(v, r) << 16) | take(v, b), take(v, g) << green_up};
        }
    }
};

// RGB565 and XRGB8888 screens onto an RGB565 display: a mask and a shift or
// two.
struct Convert565 {
    explicit Convert565(const FB_Scaler *) {}
    Lanes operator()(const Uint8 *p) const
    {
        const Uint32 v = load_pixel<2>(p);
        return {(v | (v << 5)) & 0x001F001F, v & 0x07E0};
    }
};
struct Convert8888 {
    explicit Convert8888(const FB_Scaler *) {}
    Lanes operator()(const Uint8 *p) const
    {
        const Uint32 v = load_pixel<4>(p);
        return {(v >> 3) & 0x001F001F, (v >> 5) & 0x07E0};
    }
};

// One column sum, split for the row pass: the high parts of red and blue,
// their low parts, and green.
struct ColumnSum {
    Uint32 rb_high, rb_low, g;
};

// A screen line already taken to the two passes' units (the general
// formats: converted once a line, then summed like the others).
struct ConvertLanes {
    explicit ConvertLanes(const FB_Scaler *) {}
    Lanes operator()(const Uint8 *p) const
    {
        return *reinterpret_cast<const Lanes *>(p);
    }
};

// Calls f(i) for each tap i: K of them unrolled, or k when K is 0 (the
// general loops stay loops, so that they stay small).
template <int K, class F> inline void for_taps(int k, F &&f)
{
    if constexpr (K > 0) {
        (void)k;
#pragma GCC unroll 8
        for (int i = 0; i < K; ++i) {
            f(i);
        }
    } else {
        for (int i = 0; i < k; ++i) {
            f(i);
        }
    }
}

// The column sums of one screen line for picture columns x0..x1-1.  Every
// column has K taps (zero weights where it has fewer); K = 0: as many as
// the scaler's widest column.
// Picture column ox's weighted sum of its screen pixels in line, red and
// blue in rb, green in g.
template <int K, class Conv, int Bytes>
inline __attribute__((always_inline)) void column_lanes(const FB_Scaler *s, const Conv &conv,
                                                        const Uint8 *line, int ox, int k, Uint32 &rb,
                                                        Uint32 &g)
{
    const Uint8 *p = line + static_cast<long>(s->col_first[ox]) * Bytes;
    const Uint16 *w = s->col_weights + static_cast<long>(ox) * k;
    rb = 0;
    g = 0;
    for_taps<K>(k, [&](int i) {
        const Lanes c = conv(p + i * Bytes);
        rb += w[i] * c.rb;
        g += w[i] * c.g;
    });
}

template <int K, class Conv, int Bytes>
void scale_columns(const FB_Scaler *s, const Uint8 *line, int x0, int x1, ColumnSum *out)
{
    const Conv conv(s);
    const int k = K > 0 ? K : s->col_k;
    for (int ox = x0; ox < x1; ++ox, ++out) {
        Uint32 rb, g;
        column_lanes<K, Conv, Bytes>(s, conv, line, ox, k, rb, g);
        out->rb_high = (rb >> 8) & lanes_low;
        out->rb_low = rb & lanes_low;
        out->g = g;
    }
}

// The same from a screen of a general format: the line's pixels the columns
// read are taken to the two passes' units once, into the scaler's line.
template <int K, int Bytes>
void scale_columns_converted(const FB_Scaler *s, const Uint8 *line, int x0, int x1, ColumnSum *out)
{
    const Convert<Bytes> conv(s);
    const int first = s->col_first[x0];
    const int last = s->col_first[x1 - 1] + s->col_k;
    auto *lanes = reinterpret_cast<Lanes *>(s->line);
    const Uint8 *p = line + static_cast<long>(first) * Bytes;
    for (int x = first; x < last; ++x, p += Bytes) {
        lanes[x] = conv(p);
    }
    scale_columns<K, ConvertLanes, sizeof(Lanes)>(s, reinterpret_cast<const Uint8 *>(lanes), x0, x1,
                                                 out);
}

// The picture pixel of the row sums of a column.
template <bool Dst565> inline Uint32 join(const FB_Scaler *s, Uint32 high, Uint32 low, Uint32 g)
{
    const Uint32 t = high + ((low >> 8) & lanes_low) + 0x00800080;
    const Uint32 r = t >> 24, b = (t >> 8) & 0xFF, gg = g >> (16 + green_up);
    if constexpr (Dst565) {
        return (r << 11) | (gg << 5) | b;
    } else {
        return (r << s->dst_rshift) | (gg << s->dst_gshift) | (b << s->dst_bshift);
    }
}

// One picture row from the column sums of its K screen lines (K = 0: the
// scaler's row_k).
template <int K, bool Dst565>
void scale_rows(const FB_Scaler *s, const ColumnSum *const *rows, const Uint16 *wy, int n, Uint8 *out)
{
    const int kr = K > 0 ? K : s->row_k;
    const int dst_bytes = Dst565 ? 2 : s->dst_format.bytes;
    for (int i = 0; i < n; ++i, out += dst_bytes) {
        Uint32 high = 0, low = 0, g = Uint32{32768} << green_up;
        for_taps<K>(kr, [&](int k) {
            const ColumnSum &c = rows[k][i];
            high += wy[k] * c.rb_high;
            low += wy[k] * c.rb_low;
            g += wy[k] * c.g;
        });
        const Uint32 v = join<Dst565>(s, high, low, g);
        if constexpr (Dst565) {
            *reinterpret_cast<Uint16 *>(out) = static_cast<Uint16>(v);
        } else {
            store_pixel(out, dst_bytes, v);
        }
    }
}

// Where every weight of an axis is a whole multiple of a power of two of at
// least 8 (3.2:1 and 1.6:1, 1024x768 and 512x384, have 16 and 32), the sums
// are taken in those units: a column sum of channels of up to 6 bits then
// fits RGB565 split over a word (blue in bits 0-10, red 11-20, green 21-31),
// so a tap is one multiply-add, and a row sum fits 16-bit halves without
// being split; the rounded mean is a shift.
struct Split565 {
    explicit Split565(const FB_Scaler *) {}
    Uint32 operator()(const Uint8 *p) const
    {
        const Uint32 v = load_pixel<2>(p);
        return (v | (v << 16)) & split_mask;
    }
};
struct Split8 {
    const Uint32 *table;
    explicit Split8(const FB_Scaler *s) : table(s->pal_split) {}
    Uint32 operator()(const Uint8 *p) const { return table[*p]; }
};
constexpr Uint32 split_blue = 0x000007FF, split_red = 0x001FF800;
static_assert(Uint32{32} * 31 <= (split_red >> 11) && Uint32{32} * 63 < (1u << 11),
              "a column sum of 32 units fits its field");

// Column sums in multiples: red and blue in 16-bit halves and green, two
// words a column in the ring's rows.
inline void widen_split(Uint32 h, Uint32 *out)
{
    out[0] = (h & split_blue) | ((h & split_red) << 5);
    out[1] = h >> 21;
}

template <int K, class Conv, int Bytes>
inline __attribute__((always_inline)) void scale_columns_split_one(const FB_Scaler *s, const Conv &conv, const Uint8 *line, int ox,
                             Uint32 *out)
{
    const int k = K > 0 ? K : s->col_k;
    const Uint8 *p = line + static_cast<long>(s->col_first[ox]) * Bytes;
    const Uint16 *w = s->col_weights + static_cast<long>(ox) * k;
    Uint32 h = 0;
    for_taps<K>(k, [&](int i) { h += w[i] * conv(p + i * Bytes); });
    widen_split(h, out);
}

template <int K, class Conv, int Bytes>
void scale_columns_split(const FB_Scaler *s, const Uint8 *line, int x0, int x1, ColumnSum *sums)
{
    const Conv conv(s);
    auto *out = reinterpret_cast<Uint32 *>(sums);
    int ox = x0;
#if defined(__arm__)
    // 3.2:1 and 1.6:1: five columns a round from sixteen (eight) screen
    // pixels, in assembly.
    if constexpr ((K == 4 || K == 3) && Bytes <= 2) {
        if (s->column_pattern == (K == 4 ? 16 : 8)) {
            for (; ox < x1 && ox % 5 != 0; ++ox, out += 2) {
                scale_columns_split_one<K, Conv, Bytes>(s, conv, line, ox, out);
            }
            const int rounds = (x1 - ox) / 5;
            const Uint8 *p = line + static_cast<long>(ox / 5) * s->column_pattern * Bytes;
            if constexpr (K == 4 && Bytes == 2) {
                FB_Scale16to5Split16(reinterpret_cast<const Uint16 *>(p), out, rounds);
            } else if constexpr (K == 4) {
                FB_Scale16to5Split8(p, out, rounds, s->pal_split);
            } else if constexpr (Bytes == 2) {
                FB_Scale8to5Split16(reinterpret_cast<const Uint16 *>(p), out, rounds);
            } else {
                FB_Scale8to5Split8(p, out, rounds, s->pal_split);
            }
            ox += 5 * rounds;
            out += 10 * rounds;
        }
    }
#endif
    for (; ox < x1; ++ox, out += 2) {
        scale_columns_split_one<K, Conv, Bytes>(s, conv, line, ox, out);
    }
}
template <int K, class Conv, int Bytes>
void scale_columns_lanes(const FB_Scaler *s, const Uint8 *line, int x0, int x1, ColumnSum *sums)
{
    const Conv conv(s);
    const int k = K > 0 ? K : s->col_k;
    auto *out = reinterpret_cast<Uint32 *>(sums);
    for (int ox = x0; ox < x1; ++ox, out += 2) {
        Uint32 rb, g;
        column_lanes<K, Conv, Bytes>(s, conv, line, ox, k, rb, g);
        out[0] = rb;
        out[1] = g >> green_up;
    }
}

// A picture row from column sums in multiples, onto an RGB565 display.
template <int K>
void scale_rows_multiple(const FB_Scaler *s, const ColumnSum *const *rows, const Uint16 *wy, int n,
                         Uint8 *out)
{
    const int kr = K > 0 ? K : s->row_k;
    const int shift = s->multiple_shift;
#if defined(__arm__)
    // 3.2:1 and 1.6:1 in assembly.
    if constexpr (K == 4 || K == 3) {
        if (shift == (K == 4 ? 8 : 6)) {
            const auto *const *r = reinterpret_cast<const Uint32 *const *>(rows);
            auto *dst = reinterpret_cast<Uint16 *>(out);
            if constexpr (K == 4) {
                FB_ScaleRows16to5(r, wy, n, dst);
            } else {
                FB_ScaleRows8to5(r, wy, n, dst);
            }
            return;
        }
    }
#endif
    const Uint32 half = Uint32{1} << (shift - 1);
    const Uint32 *r[FB_SCALE_MAX_TAPS];
    for (int k = 0; k < kr; ++k) {
        r[k] = reinterpret_cast<const Uint32 *>(rows[k]);
    }
    auto *dst = reinterpret_cast<Uint16 *>(out);
    for (int i = 0; i < n; ++i) {
        Uint32 rb = half | (half << 16), g = half;
        for_taps<K>(kr, [&](int k) {
            rb += wy[k] * r[k][2 * i];
            g += wy[k] * r[k][2 * i + 1];
        });
        dst[i] = static_cast<Uint16>((((rb >> 16) >> shift) << 11) | ((g >> shift) << 5) |
                                     ((rb & 0xFFFF) >> shift));
    }
}

// Which of the two column patterns with passes of their own the scaler's
// columns follow, by the screen pixels of five picture columns (before the
// weights are divided): 16, 3.2:1 (1024 onto 320), weights in units of 16
// 5 5 5 1, 4 5 5 2, 3 5 5 3, 2 5 5 4, 1 5 5 5; 8, 1.6:1 (512 onto 320), in
// units of 32 5 3, 2 5 1, 4 4, 1 5 2, 3 5.  0: neither.
int column_pattern(const FB_Scaler *s)
{
    struct Column {
        int first, count;
        Uint16 w[4];
    };
    static constexpr Column p16[5] = {{0, 4, {80, 80, 80, 16}},
                                      {3, 4, {64, 80, 80, 32}},
                                      {6, 4, {48, 80, 80, 48}},
                                      {9, 4, {32, 80, 80, 64}},
                                      {12, 4, {16, 80, 80, 80}}};
    static constexpr Column p8[5] = {{0, 2, {160, 96}},
                                     {1, 3, {64, 160, 32}},
                                     {3, 2, {128, 128}},
                                     {4, 3, {32, 160, 64}},
                                     {6, 2, {96, 160}}};
    static constexpr int patterns[] = {16, 8};
    for (const int pixels : patterns) {
        const Column *pattern = pixels == 16 ? p16 : p8;
        bool same = true;
        for (int ox = 0; ox < s->out_w && same; ++ox) {
            const FB_ScaleTaps &t = s->cols[ox];
            const Column &c = pattern[ox % 5];
            same = t.first == ox / 5 * pixels + c.first && t.count == c.count;
            for (int k = 0; k < c.count && same; ++k) {
                same = s->weights[t.weight_at + k] == c.w[k];
            }
        }
        if (same) {
            return pixels;
        }
    }
    return 0;
}

// 2.5:1 (800x600 onto 320x240): five screen pixels make two display pixels,
// with weights 102, 103, 51 and 51, 103, 102, which are 51 times 2, 2, 1
// (1, 2, 2) plus 1 in the middle.  So the sum of a display pixel's nine
// weighted pixels is 51 (51 UU + UV + VU) + VV, where UU sums the pixels
// times 2, 2, 1 across and down, UV and VU the middle column and middle row
// times 2, 2, 1, and VV is the middle pixel: sums of small multiples that
// fit RGB565 split over a word, made with adds.  The multiplies by 51 come
// once a display pixel, with red and blue in 16-bit halves (their sum split
// at bit 8, as the general passes split theirs).
constexpr Uint16 weights25[2][3] = {{102, 103, 51}, {51, 103, 102}};

// The column pass keeps each column's UU-part (2, 2, 1 or 1, 2, 2 across)
// and its middle pixel, both split: two words a column in the ring's rows.
template <class Conv, int Bytes>
void scale_column_25(const Conv &conv, const Uint8 *p, bool odd, Uint32 *out)
{
    const Uint32 a = conv(p), b = conv(p + Bytes), c = conv(p + 2 * Bytes);
    out[0] = odd ? a + ((b + c) << 1) : ((a + b) << 1) + c;
    out[1] = b;
}

template <class Conv, int Bytes>
void scale_columns_25(const FB_Scaler *s, const Uint8 *line, int x0, int x1, ColumnSum *sums)
{
    const Conv conv(s);
    auto *out = reinterpret_cast<Uint32 *>(sums);
    int ox = x0;
    if ((ox & 1) != 0 && ox < x1) {
        scale_column_25<Conv, Bytes>(conv, line + static_cast<long>(s->col_first[ox]) * Bytes, true, out);
        out += 2;
        ++ox;
    }
    // Two columns a round from five screen pixels.
    const int pairs = (x1 - ox) / 2;
    const Uint8 *p = line + static_cast<long>(s->col_first[ox < x1 ? ox : x0]) * Bytes;
#if defined(__arm__)
    if constexpr (Bytes == 2) {
        FB_Scale5to2Split16(reinterpret_cast<const Uint16 *>(p), out, pairs);
    } else {
        FB_Scale5to2Split8(p, out, pairs, s->pal_split);
    }
    out += 4 * pairs;
#else
    for (int i = 0; i < pairs; ++i, p += 5 * Bytes, out += 4) {
        scale_column_25<Conv, Bytes>(conv, p, false, out);
        scale_column_25<Conv, Bytes>(conv, p + 2 * Bytes, true, out + 2);
    }
#endif
    ox += 2 * pairs;
    if (ox < x1) {
        scale_column_25<Conv, Bytes>(conv, line + static_cast<long>(s->col_first[ox]) * Bytes, false, out);
    }
}

// RGB565 split over a word, taken apart: red and blue in 16-bit halves, and
// green.
inline Uint32 split_rb(Uint32 x)
{
    return (x & split_blue) | ((x & split_red) << 5);
}
inline Uint32 split_g(Uint32 x)
{
    return x >> 21;
}

#if !defined(__arm__)
template <bool Odd>
void scale_rows_25_phase(const Uint32 *r0, const Uint32 *r1, const Uint32 *r2, int n, Uint16 *dst)
{
    for (const Uint16 *end = dst + n; dst != end; ++dst, r0 += 2, r1 += 2, r2 += 2) {
        const Uint32 u1 = r1[0], v1 = r1[1];
        const Uint32 uu = Odd ? r0[0] + ((u1 + r2[0]) << 1) : ((r0[0] + u1) << 1) + r2[0];
        const Uint32 uv = Odd ? r0[1] + ((v1 + r2[1]) << 1) : ((r0[1] + v1) << 1) + r2[1];
        const Uint32 mid = uv + u1; // UV + VU
        // Y = 51 UU + UV + VU; the sum is 51 Y + VV.
        const Uint32 y_rb = 51 * split_rb(uu) + split_rb(mid);
        const Uint32 y_g = 51 * split_g(uu) + split_g(mid);
        const Uint32 g = (51 * y_g + split_g(v1) + 32768) >> 16;
        const Uint32 low = 51 * (y_rb & lanes_low) + split_rb(v1);
        const Uint32 t = 51 * ((y_rb >> 8) & lanes_low) + ((low >> 8) & lanes_low) + 0x00800080;
        *dst = static_cast<Uint16>(((t >> 24) << 11) | (g << 5) | ((t >> 8) & 0xFF));
    }
}
#endif

void scale_rows_25(const FB_Scaler *, const ColumnSum *const *rows, const Uint16 *wy, int n,
                 Uint8 *out)
{
    auto *dst = reinterpret_cast<Uint16 *>(out);
    const bool odd = wy[0] == weights25[1][0];
    const auto *r0 = reinterpret_cast<const Uint32 *>(rows[0]);
    const auto *r1 = reinterpret_cast<const Uint32 *>(rows[1]);
    const auto *r2 = reinterpret_cast<const Uint32 *>(rows[2]);
#if defined(__arm__)
    FB_Scale5to2Row(r0, r1, r2, dst, n, odd);
#else
    if (odd) {
        scale_rows_25_phase<true>(r0, r1, r2, n, dst);
    } else {
        scale_rows_25_phase<false>(r0, r1, r2, n, dst);
    }
#endif
}

// Whether the scaler's taps are 2.5:1's on both axes.
bool taps_25(const FB_Scaler *s)
{
    if (s->col_k != 3 || s->row_k != 3) {
        return false;
    }
    const auto check = [](const Uint16 *w, int m) {
        for (int i = 0; i < m; ++i) {
            for (int k = 0; k < 3; ++k) {
                if (w[3 * i + k] != weights25[i & 1][k]) {
                    return false;
                }
            }
        }
        return true;
    };
    return check(s->col_weights, s->out_w) && check(s->row_weights, s->out_h);
}

using ColumnPass = void (*)(const FB_Scaler *, const Uint8 *, int, int, ColumnSum *);
using RowPass = void (*)(const FB_Scaler *, const ColumnSum *const *, const Uint16 *, int, Uint8 *);

// Any ratio onto a display of up to 8 bits a channel: picture columns
// x0..x1-1 of picture rows y0..y1-1, through the column and row passes
// chosen for the mode.  The column sums of a screen line are kept in a ring
// of rows, so a line two picture rows share is summed once.
void scale_lanes(FB_Scaler *s, Uint8 *page, int x0, int x1, int y0, int y1)
{
    const auto column_pass = reinterpret_cast<ColumnPass>(s->column_pass);
    const auto row_pass = reinterpret_cast<RowPass>(s->row_pass);
    const int kr = s->row_k;
    auto *ring = reinterpret_cast<ColumnSum *>(s->ring);
    for (int i = 0; i < s->ring_rows; ++i) {
        s->ring_line[i] = -1;
    }
    const int dst_bytes = s->dst_format.bytes;
    const ColumnSum *rows[FB_SCALE_MAX_TAPS];
    int slot = 0;
    for (int oy = y0; oy < y1; ++oy) {
        const int first = s->row_first[oy];
        for (int k = 0; k < kr; ++k) {
            const int line = first + k;
            // A line is in the ring at slot line mod ring_rows.
            slot = k == 0 ? line % s->ring_rows : (slot + 1 == s->ring_rows ? 0 : slot + 1);
            ColumnSum *sums = ring + static_cast<long>(slot) * s->out_w;
            if (s->ring_line[slot] != line) {
                column_pass(s, s->src + static_cast<long>(line) * s->src_pitch, x0, x1, sums);
                s->ring_line[slot] = line;
            }
            rows[k] = sums;
        }
        row_pass(s, rows, s->row_weights + static_cast<long>(oy) * kr, x1 - x0,
                 page + static_cast<long>(s->out_y + oy) * s->dst_pitch +
                     static_cast<long>(s->out_x + x0) * dst_bytes);
    }
}

// Fixed tap counts for 3 and 4 taps (800x600 and 512x384 have 3, 1024x768
// and 720x576 4); any other count through the general loop.
template <template <int> class Pick> auto by_taps(int k)
{
    return k == 3 ? Pick<3>::fn : k == 4 ? Pick<4>::fn : Pick<0>::fn;
}

template <class Conv, int Bytes> struct Fused {
    template <int K> struct Pick {
        static constexpr ColumnPass fn = scale_columns<K, Conv, Bytes>;
    };
};

template <int Bytes> struct Converted {
    template <int K> struct Pick {
        static constexpr ColumnPass fn = scale_columns_converted<K, Bytes>;
    };
};
template <class Conv, int Bytes> struct SplitSums {
    template <int K> struct Pick {
        static constexpr ColumnPass fn = scale_columns_split<K, Conv, Bytes>;
    };
};
template <class Conv, int Bytes> struct LaneSums {
    template <int K> struct Pick {
        static constexpr ColumnPass fn = scale_columns_lanes<K, Conv, Bytes>;
    };
};
template <int K> struct RowsMultiple {
    static constexpr RowPass fn = scale_rows_multiple<K>;
};
template <bool Dst565> struct Rows {
    template <int K> struct Pick {
        static constexpr RowPass fn = scale_rows<K, Dst565>;
    };
};

// The passes for a screen and display: the taps unrolled, and conversions of
// their own for the formats games ask for most.
void choose_passes(FB_Scaler *s)
{
    const FB_ScaleFormat &src = s->src_format;
    const bool dst565 = is_565(s->dst_format);
    const int kc = s->col_k;
    ColumnPass column;
    if (dst565 && s->multiple_shift > 0 && (is_565(src) || is_8888(src) || src.bytes == 1)) {
        s->column_pattern = column_pattern(s);
        if (is_565(src)) {
            column = by_taps<SplitSums<Split565, 2>::Pick>(kc);
        } else if (is_8888(src)) {
            column = by_taps<LaneSums<Convert8888, 4>::Pick>(kc);
        } else {
            column = by_taps<SplitSums<Split8, 1>::Pick>(kc);
        }
        s->column_pass = reinterpret_cast<void *>(column);
        s->row_pass = reinterpret_cast<void *>(by_taps<RowsMultiple>(s->row_k));
        return;
    }
    s->multiple_shift = 0;
    if (dst565 && (is_565(src) || src.bytes == 1) && taps_25(s)) {
        s->column_pass = reinterpret_cast<void *>(
            is_565(src) ? scale_columns_25<Split565, 2> : scale_columns_25<Split8, 1>);
        s->row_pass = reinterpret_cast<void *>(scale_rows_25);
        return;
    }
    if (dst565 && is_565(src)) {
        column = by_taps<Fused<Convert565, 2>::Pick>(kc);
    } else if (dst565 && is_8888(src)) {
        column = by_taps<Fused<Convert8888, 4>::Pick>(kc);
    } else if (src.bytes == 1) {
        column = by_taps<Fused<Convert<1>, 1>::Pick>(kc);
    } else if (src.bytes == 2) {
        column = by_taps<Converted<2>::Pick>(kc); // 15-bit screens
    } else if (src.bytes == 3) {
        column = scale_columns_converted<0, 3>;
    } else {
        column = scale_columns_converted<0, 4>;
    }
    s->column_pass = reinterpret_cast<void *>(column);
    s->row_pass = reinterpret_cast<void *>(dst565 ? by_taps<Rows<true>::Pick>(s->row_k)
                                                  : scale_rows<0, false>);
}

// The largest power of two, up to 256, that divides every weight of `n`.
int weight_unit(const Uint16 *w, long n)
{
    int unit = 256;
    for (long i = 0; i < n; ++i) {
        while (unit > 1 && w[i] % unit != 0) {
            unit >>= 1;
        }
    }
    return unit;
}

// Weights in units of `unit`.
void divide_weights(Uint16 *w, long n, int unit)
{
    for (long i = 0; i < n; ++i) {
        w[i] = static_cast<Uint16>(w[i] / unit);
    }
}

// The taps of an axis padded to `k` each, zero weights where a line has
// fewer, shifted back from the screen's far edge so that all k lie on it.
void pad_taps(const FB_ScaleTaps *taps, const Uint16 *weights, int m, int n, int k, int *first,
              Uint16 *padded)
{
    for (int i = 0; i < m; ++i) {
        const FB_ScaleTaps &t = taps[i];
        const int f = t.first + k > n ? n - k : t.first;
        first[i] = f;
        Uint16 *w = padded + static_cast<long>(i) * k;
        for (int j = 0; j < k; ++j) {
            w[j] = 0;
        }
        for (int j = 0; j < t.count; ++j) {
            w[t.first - f + j] = weights[t.weight_at + j];
        }
    }
}

int widest(const FB_ScaleTaps *taps, int m)
{
    int k = 1;
    for (int i = 0; i < m; ++i) {
        k = taps[i].count > k ? taps[i].count : k;
    }
    return k;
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

#if !defined(__arm__)
void FB_Scale2x565Row32(Uint16 *dst, const Uint32 *s0, const Uint32 *s1, int n)
{
    const Uint32 mask = cut8888_mask;
    for (int i = 0; i < n; ++i) {
        const Uint32 sum = (s0[2 * i] & mask) + (s0[2 * i + 1] & mask) + (s1[2 * i] & mask) +
                           (s1[2 * i + 1] & mask) + cut8888_round;
        dst[i] = static_cast<Uint16>(join8888(sum));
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
    s->dst_rbits = bits_of(dst_format->rmask);
    s->dst_gbits = bits_of(dst_format->gmask);
    s->dst_bbits = bits_of(dst_format->bmask);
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
    if (s->dst_rbits > 8 || s->dst_gbits > 8 || s->dst_bbits > 8) {
        SDL_SetError("Cannot scale onto a display of more than 8 bits a channel");
        return -1;
    }
    if (box && is_565(*dst_format) && is_565(*src_format)) {
        s->kind = box565from16;
    } else if (box && is_565(*dst_format) && src_format->bytes == 1) {
        s->kind = box565from8;
    } else if (box && is_565(*dst_format) && is_8888(*src_format)) {
        s->kind = box565from32;
    } else {
        s->kind = generic_lanes;
    }

    const int col_taps = (src_w + out_w - 1) / out_w + 1;
    const int row_taps = (src_h + out_h - 1) / out_h + 1;
    if (row_taps > FB_SCALE_MAX_TAPS) {
        SDL_SetError("Cannot scale a %dx%d screen onto a %dx%d display", src_w, src_h, disp_w,
                     disp_h);
        return -1;
    }
    s->cols = static_cast<FB_ScaleTaps *>(SDL_malloc(sizeof(FB_ScaleTaps) * out_w));
    s->rows = static_cast<FB_ScaleTaps *>(SDL_malloc(sizeof(FB_ScaleTaps) * out_h));
    s->weights =
        static_cast<Uint16 *>(SDL_malloc(sizeof(Uint16) * (static_cast<size_t>(out_w) * col_taps +
                                                           static_cast<size_t>(out_h) * row_taps)));
    s->col_first = static_cast<int *>(SDL_malloc(sizeof(int) * out_w));
    s->row_first = static_cast<int *>(SDL_malloc(sizeof(int) * out_h));
    s->col_weights =
        static_cast<Uint16 *>(SDL_malloc(sizeof(Uint16) * static_cast<size_t>(out_w) * col_taps));
    s->row_weights =
        static_cast<Uint16 *>(SDL_malloc(sizeof(Uint16) * static_cast<size_t>(out_h) * row_taps));
    // The ring holds a picture row's lines and the next one's first; a
    // column takes 16 bytes (three words, or two 64-bit words).
    s->ring_rows = row_taps + 1;
    s->line = static_cast<Uint64 *>(SDL_malloc(2 * sizeof(Uint64) * src_w));
    s->ring = static_cast<Uint64 *>(
        SDL_malloc(2 * sizeof(Uint64) * static_cast<size_t>(out_w) * s->ring_rows));
    s->ring_line = static_cast<int *>(SDL_malloc(sizeof(int) * s->ring_rows));
    if (s->cols == nullptr || s->rows == nullptr || s->weights == nullptr || s->line == nullptr ||
        s->ring == nullptr || s->ring_line == nullptr || s->col_first == nullptr ||
        s->row_first == nullptr || s->col_weights == nullptr || s->row_weights == nullptr) {
        FB_ScalerFree(s);
        SDL_OutOfMemory();
        return -1;
    }
    const int at = make_taps(s->cols, s->weights, 0, src_w, out_w);
    make_taps(s->rows, s->weights, at, src_h, out_h);
    s->col_k = widest(s->cols, out_w);
    s->row_k = widest(s->rows, out_h);
    pad_taps(s->cols, s->weights, out_w, src_w, s->col_k, s->col_first, s->col_weights);
    pad_taps(s->rows, s->weights, out_h, src_h, s->row_k, s->row_first, s->row_weights);
    // Weights in whole units of 8 or more on both axes: the sums in those
    // units, the mean a shift (the passes that cannot take them set it back).
    const long ncol = static_cast<long>(out_w) * s->col_k, nrow = static_cast<long>(out_h) * s->row_k;
    const int col_unit = weight_unit(s->col_weights, ncol);
    const int row_unit = weight_unit(s->row_weights, nrow);
    if (col_unit >= 8 && row_unit >= 8 && col_unit * row_unit >= 256) {
        int shift = 16;
        for (int u = col_unit * row_unit; u > 1; u >>= 1) {
            --shift;
        }
        s->multiple_shift = shift;
    }
    choose_passes(s);
    if (s->multiple_shift > 0) {
        divide_weights(s->col_weights, ncol, col_unit);
        divide_weights(s->row_weights, nrow, row_unit);
    }
    return 0;
}

void FB_ScalerFree(FB_Scaler *s)
{
    SDL_free(s->cols);
    SDL_free(s->rows);
    SDL_free(s->weights);
    SDL_free(s->line);
    SDL_free(s->ring);
    SDL_free(s->ring_line);
    SDL_free(s->col_first);
    SDL_free(s->row_first);
    SDL_free(s->col_weights);
    SDL_free(s->row_weights);
    s->col_first = s->row_first = nullptr;
    s->col_weights = s->row_weights = nullptr;
    s->cols = nullptr;
    s->rows = nullptr;
    s->weights = nullptr;
    s->line = nullptr;
    s->ring = nullptr;
    s->ring_line = nullptr;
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
        s->pal_split[first + i] = split565(pixel);
        s->pal_lanes[first + i][0] = (static_cast<Uint32>(rgb[0]) << 16) | rgb[2];
        s->pal_lanes[first + i][1] = static_cast<Uint32>(rgb[1]) << green_up;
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
    case box565from32:
        for (int oy = y0; oy < y1; ++oy) {
            auto *dst =
                reinterpret_cast<Uint16 *>(page + static_cast<long>(s->out_y + oy) * s->dst_pitch) +
                s->out_x + x0;
            const Uint8 *l0 = s->src + static_cast<long>(2 * oy) * s->src_pitch;
            const Uint8 *l1 = l0 + s->src_pitch;
            if (s->kind == box565from16) {
                FB_Scale2x565Row16(dst, reinterpret_cast<const Uint16 *>(l0) + 2 * x0,
                                   reinterpret_cast<const Uint16 *>(l1) + 2 * x0, x1 - x0);
            } else if (s->kind == box565from8) {
                FB_Scale2x565Row8(dst, l0 + 2 * x0, l1 + 2 * x0, x1 - x0, s->palette);
            } else {
                FB_Scale2x565Row32(dst, reinterpret_cast<const Uint32 *>(l0) + 2 * x0,
                                   reinterpret_cast<const Uint32 *>(l1) + 2 * x0, x1 - x0);
            }
        }
        break;
    default:
        scale_lanes(s, page, x0, x1, y0, y1);
        break;
    }
}

} // extern "C"
