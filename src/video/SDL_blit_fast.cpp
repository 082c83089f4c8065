// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The fast loops.  Plain C++ written for what an ARMv5 core does well: two
// 16-bit pixels per 32-bit load and store, aligned word accesses, blocks of
// eight words that the compiler turns into load/store-multiple, and no
// division.  Every loop keeps the arithmetic of the SDL loop it stands for;
// where it works on two pixels at once, the comment says why the result per
// pixel is the same.  Little-endian only (SDL_blit.cpp picks these loops only
// there).
#include "SDL_blit_fast.h"

#include <cstddef>
#include <cstring>

namespace {

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;
// Pixel buffers are bytes to SDL; these types may alias them.
using w32 = u32 __attribute__((may_alias));
using h16 = u16 __attribute__((may_alias));

inline u32 ror16(u32 x)
{
    return (x >> 16) | (x << 16);
}

bool aligned4(const void *p)
{
    return (reinterpret_cast<uintptr_t>(p) & 3) == 0;
}

// ---- fills and copies --------------------------------------------------

#if FAST_ARM_ROWS
} // namespace
// SDL_blit_arm.S: store- and load-multiple of eight words, and the inner rows.
extern "C" void FAST_FillWords(w32 *d, u32 v, size_t n);
extern "C" void FAST_CopyWords(w32 *d, const w32 *s, size_t n);
extern "C" void FAST_Pal8Blit(SDL_BlitInfo *info, const u32 *map);
extern "C" void FAST_Map8Blit(SDL_BlitInfo *info, const u8 *map);
extern "C" void FAST_Map8KeyBlit(SDL_BlitInfo *info, const u8 *map, u32 key);
extern "C" void FAST_Rgb24Rounds(w32 *d, const w32 *s, size_t rounds);
extern "C" void FAST_Alpha565Blit(SDL_BlitInfo *info, u32 a5);
extern "C" void FAST_Key16Blit(SDL_BlitInfo *info, u32 key);
extern "C" void FAST_AlphaKey565Blit(SDL_BlitInfo *info, u32 alpha, u32 keys);
extern "C" void FAST_PixelAlpha565Blit(SDL_BlitInfo *info);
// The record as the assembly reads it.
static_assert(offsetof(SDL_BlitInfo, s_pixels) == 0 && offsetof(SDL_BlitInfo, s_skip) == 12 &&
              offsetof(SDL_BlitInfo, d_pixels) == 16 && offsetof(SDL_BlitInfo, d_width) == 20 &&
              offsetof(SDL_BlitInfo, d_height) == 24 && offsetof(SDL_BlitInfo, d_skip) == 28);
namespace {
inline void fill_words(w32 *d, u32 v, size_t n)
{
    FAST_FillWords(d, v, n);
}

// N bytes; word copies when source and destination share their alignment,
// the C library's copy when they do not.
void copy_bytes(u8 *d, const u8 *s, size_t n)
{
    if ((reinterpret_cast<uintptr_t>(d) ^ reinterpret_cast<uintptr_t>(s)) & 3) {
        std::memcpy(d, s, n);
        return;
    }
    for (; n && !aligned4(d); --n) {
        *d++ = *s++;
    }
    const size_t words = n >> 2;
    FAST_CopyWords(reinterpret_cast<w32 *>(d), reinterpret_cast<const w32 *>(s), words);
    d += words * 4;
    s += words * 4;
    for (n &= 3; n; --n) {
        *d++ = *s++;
    }
}
#else
// N words at a word-aligned address, eight at a time.
inline void fill_words(w32 *d, u32 v, size_t n)
{
    for (; n >= 8; n -= 8, d += 8) {
        d[0] = v; d[1] = v; d[2] = v; d[3] = v;
        d[4] = v; d[5] = v; d[6] = v; d[7] = v;
    }
    for (; n; --n) {
        *d++ = v;
    }
}
#endif

// ---- 565 arithmetic ----------------------------------------------------

constexpr u32 G0RB = 0x07e0f81f; // SDL's spread 565 layout: green moved up

// SDL's per-pixel 565 blend with a 5-bit alpha (Blit565to565SurfaceAlpha).
inline u16 blend565(u32 s, u32 d, unsigned a5)
{
    s = (s | s << 16) & G0RB;
    d = (d | d << 16) & G0RB;
    d += (s - d) * a5 >> 5;
    d &= G0RB;
    return static_cast<u16>(d | d >> 16);
}

// Two pixels at once, the same result per pixel.  SDL's blend gives each
// channel d + floor((s - d) * a / 32) = floor((s * a + d * (32 - a)) / 32)
// (the fractions of the upper channels fall into the gaps of the spread
// layout, and a negative total only sets bit 27, which the mask drops).  The
// G0RB mask applied to the word and to the word rotated by 16 bits splits two
// pixels into {B0, R0, G1} and {B1, R1, G0}: each channel sits under a gap of
// five bits, enough for s * a + d * (32 - a) < 2^11 without touching the next.
inline u32 blend565x2(u32 s, u32 d, u32 a5, u32 ia5)
{
    const u32 lo = ((s & G0RB) * a5 + (d & G0RB) * ia5) >> 5 & G0RB;
    const u32 hi = ((ror16(s) & G0RB) * a5 + (ror16(d) & G0RB) * ia5) >> 5 & G0RB;
    return lo | ror16(hi);
}

// SDL's 50% blend (Blit16to16SurfaceAlpha128), one pixel and two.
inline u16 blend565_50(u32 s, u32 d)
{
    constexpr u32 mask = 0xf7de;
    return static_cast<u16>((((s & mask) + (d & mask)) >> 1) + (s & d & (~mask & 0xffff)));
}

inline u32 blend565x2_50(u32 s, u32 d)
{
    constexpr u32 mask = 0xf7def7de;
    return ((s & mask) >> 1) + ((d & mask) >> 1) + (s & d & ~mask);
}

// SDL's generic per-surface alpha blend (ALPHA_BLEND on channels widened to
// 8 bits, then narrowed) for 565, which BlitNtoNSurfaceAlphaKey runs.  Per
// channel of n bits it comes to floor((d * (256 - A) + s * A + 2^n - 1) / 256):
// d8 + floor(((s8 - d8) * A + 255) / 256), narrowed by 8 - n bits.  Two
// pixels at once (FAST_Blit565to565SurfaceAlphaKey) put each channel of both
// in a 16-bit lane: at most 63 * 256 + 63 < 2^16, so the lanes never touch.
inline u16 blend565_generic(u32 s, u32 d, u32 A)
{
    const u32 ia = 256 - A;
    const u32 b = ((s & 0x1f) * A + (d & 0x1f) * ia + 31) >> 8;
    const u32 g = ((s >> 5 & 0x3f) * A + (d >> 5 & 0x3f) * ia + 63) >> 8;
    const u32 r = ((s >> 11) * A + (d >> 11) * ia + 31) >> 8;
    return static_cast<u16>(r << 11 | g << 5 | b);
}

// Source halfword pair at any halfword address, as one word.
inline u32 load_pair(const h16 *s)
{
    return static_cast<u32>(s[0]) | static_cast<u32>(s[1]) << 16;
}

// Runs ROW(src, dst, width) over the rectangle.
template <typename S, typename D, typename Row>
void each_row(SDL_BlitInfo *info, Row row)
{
    const u8 *src = info->s_pixels;
    u8 *dst = info->d_pixels;
    const int srcpitch = info->d_width * info->src->BytesPerPixel + info->s_skip;
    const int dstpitch = info->d_width * info->dst->BytesPerPixel + info->d_skip;
    for (int h = info->d_height; h; --h) {
        row(reinterpret_cast<const S *>(src), reinterpret_cast<D *>(dst), info->d_width);
        src += srcpitch;
        dst += dstpitch;
    }
}

// A 16-bit row in pairs: ONE(s, d) for a single pixel, PAIR(sw, d32) for two
// pixels at a word-aligned destination.
template <typename One, typename Pair>
inline void row16(const h16 *s, h16 *d, int w, One one, Pair pair)
{
    if (!aligned4(d) && w) {
        one(*s++, d++);
        --w;
    }
    w32 *dw = reinterpret_cast<w32 *>(d);
    if (aligned4(s)) {
        const w32 *sw = reinterpret_cast<const w32 *>(s);
        for (; w >= 4; w -= 4, sw += 2, dw += 2) {
            pair(sw[0], dw);
            pair(sw[1], dw + 1);
        }
        for (; w >= 2; w -= 2) {
            pair(*sw++, dw++);
        }
        s = reinterpret_cast<const h16 *>(sw);
    } else {
        for (; w >= 2; w -= 2, s += 2) {
            pair(load_pair(s), dw++);
        }
    }
    if (w) {
        one(*s, reinterpret_cast<h16 *>(dw));
    }
}

// A 16-bit blit: ONE(s, d) for a single pixel, PAIR(sw, d32) for two pixels
// at a word-aligned destination.  Where both pitches are whole words (every
// surface SDL allocates), each row starts at the same alignment: the plan
// (a first single pixel, the pairs, a last single pixel) is made once.
template <typename One, typename Pair>
inline void blit16(SDL_BlitInfo *info, One one, Pair pair)
{
    const int w = info->d_width;
    const int srcpitch = w * 2 + info->s_skip;
    const int dstpitch = w * 2 + info->d_skip;
    const u8 *src = info->s_pixels;
    u8 *dst = info->d_pixels;
    if ((srcpitch | dstpitch) & 3) {
        each_row<h16, h16>(info, [=](const h16 *s, h16 *d, int n) { row16(s, d, n, one, pair); });
        return;
    }
    const int head = aligned4(dst) ? 0 : 1;
    const int pairs = (w - head) >> 1;
    const bool tail = (w - head) & 1;
    const bool src_words = aligned4(src + head * 2);
    for (int h = info->d_height; h; --h, src += srcpitch, dst += dstpitch) {
        const h16 *s = reinterpret_cast<const h16 *>(src);
        h16 *d = reinterpret_cast<h16 *>(dst);
        if (head) {
            one(*s++, d++);
        }
        w32 *dw = reinterpret_cast<w32 *>(d);
        w32 *const end = dw + pairs;
        if (src_words) {
            const w32 *sw = reinterpret_cast<const w32 *>(s);
            for (; dw != end; ++dw) {
                pair(*sw++, dw);
            }
            s = reinterpret_cast<const h16 *>(sw);
        } else {
            for (; dw != end; ++dw, s += 2) {
                pair(load_pair(s), dw);
            }
        }
        if (tail) {
            one(*s, reinterpret_cast<h16 *>(dw));
        }
    }
}

} // namespace

extern "C" {

// ---- fills ---------------------------------------------------------------

void FAST_Fill8(uint8_t *row, int n, uint8_t c)
{
    for (; n && !aligned4(row); --n) {
        *row++ = c;
    }
    fill_words(reinterpret_cast<w32 *>(row), c * 0x01010101u, n >> 2);
    row += n & ~3;
    for (n &= 3; n; --n) {
        *row++ = c;
    }
}

void FAST_Fill16(uint8_t *row, int n, uint16_t c)
{
    h16 *p = reinterpret_cast<h16 *>(row);
    if (!aligned4(p) && n) {
        *p++ = c;
        --n;
    }
    fill_words(reinterpret_cast<w32 *>(p), c | static_cast<u32>(c) << 16, n >> 1);
    if (n & 1) {
        p[n - 1] = c;
    }
}

void FAST_Fill32(uint8_t *row, int n, uint32_t c)
{
    fill_words(reinterpret_cast<w32 *>(row), c, n);
}

// ---- blits ---------------------------------------------------------------

#if FAST_ARM_ROWS
// SDL's identity copy for all but narrow 16-bit rectangles, which
// FAST_BlitCopy (SDL_blit_arm.S) copies itself.
void FAST_CopyRows(SDL_BlitInfo *info)
{
    const size_t w = static_cast<size_t>(info->d_width) * info->dst->BytesPerPixel;
    if (info->s_skip == 0 && info->d_skip == 0) {
        // whole surfaces of the same pitch: one run
        copy_bytes(info->d_pixels, info->s_pixels, w * info->d_height);
        return;
    }
    if (w < 8) {
        // narrow rows (a sprite's edge): bytes, no call per row
        each_row<u8, u8>(info, [w](const u8 *s, u8 *d, int) {
            for (size_t i = 0; i < w; ++i) {
                d[i] = s[i];
            }
        });
        return;
    }
    each_row<u8, u8>(info, [w](const u8 *s, u8 *d, int) { copy_bytes(d, s, w); });
}

void FAST_Blit2to2Key(SDL_BlitInfo *info)
{
    // a 16-bit key and no alpha channel (SDL_blit.cpp's table): SDL compares
    // the whole pixel with the key
    FAST_Key16Blit(info, info->src->colorkey);
}
#endif

void FAST_Blit565to565SurfaceAlpha(SDL_BlitInfo *info)
{
    const unsigned alpha = info->src->alpha;
    if (alpha == 128) {
        blit16(info,
            [](u32 sp, h16 *dp) { *dp = blend565_50(sp, *dp); },
            [](u32 sw, w32 *dp) { *dp = blend565x2_50(sw, *dp); });
        return;
    }
    const u32 a5 = alpha >> 3;
    if (a5 == 0) {
        return; // SDL's blend leaves every pixel as it was
    }
#if FAST_ARM_ROWS
    FAST_Alpha565Blit(info, a5);
#else
    const u32 ia5 = 32 - a5;
    blit16(info,
        [=](u32 sp, h16 *dp) { *dp = blend565(sp, *dp, a5); },
        [=](u32 sw, w32 *dp) { *dp = blend565x2(sw, *dp, a5, ia5); });
#endif
}

// A 16-bit key (SDL_blit.cpp's table): SDL compares the whole pixel with it.
void FAST_Blit565to565SurfaceAlphaKey(SDL_BlitInfo *info)
{
    const u32 A = info->src->alpha;
    if (A == 0) {
        return; // SDL draws nothing at alpha 0
    }
    const u32 ckey = info->src->colorkey;
    const u32 kk = ckey | ckey << 16;
#if FAST_ARM_ROWS
    FAST_AlphaKey565Blit(info, A, kk);
#else
    const u32 ia = 256 - A;
    u32 m5 = 0x001f001f, m6 = 0x003f003f;
    asm("" : "+r"(m5), "+r"(m6)); // kept in registers, not rebuilt per pair
    auto blend2 = [=](u32 sw, u32 d) {
        const u32 b = ((sw & m5) * A + (d & m5) * ia + m5) >> 8 & m5;
        const u32 g = ((sw >> 5 & m6) * A + (d >> 5 & m6) * ia + m6) >> 8 & m6;
        const u32 r = ((sw >> 11 & m5) * A + (d >> 11 & m5) * ia + m5) >> 8 & m5;
        return r << 11 | g << 5 | b;
    };
    blit16(info,
        [=](u32 sp, h16 *dp) {
            if (sp != ckey) {
                *dp = blend565_generic(sp, *dp, A);
            }
        },
        [=](u32 sw, w32 *dp) {
            const u32 t = sw ^ kk; // zero in the half of a keyed pixel
            if (t << 16) {
                if (t >> 16) {
                    *dp = blend2(sw, *dp);
                } else {
                    h16 *p = reinterpret_cast<h16 *>(dp);
                    p[0] = blend565_generic(sw & 0xffff, p[0], A);
                }
            } else if (t >> 16) {
                h16 *p = reinterpret_cast<h16 *>(dp);
                p[1] = blend565_generic(sw >> 16, p[1], A);
            }
        });
#endif
}

#if FAST_ARM_ROWS
void FAST_BlitARGBto565PixelAlpha(SDL_BlitInfo *info)
{
    // ARGB8888 onto RGB565, or ABGR8888 onto BGR565: the same bits move.
    FAST_PixelAlpha565Blit(info);
}
#endif

#if FAST_ARM_ROWS
// SDL's 8-bit blits between two palettes (Blit1to1, Blit1to1Key): each
// index through SDL's map of 256 bytes (SDL_blit_arm.S; the compiler's loops
// were 1.5 times the least these can cost).
void FAST_Blit1to1(SDL_BlitInfo *info)
{
    FAST_Map8Blit(info, info->table);
}

// The key is compared with the index (a key beyond 255 matches nothing); the
// map is null where the two palettes are the same, and the index is copied.
void FAST_Blit1to1Key(SDL_BlitInfo *info)
{
    FAST_Map8KeyBlit(info, info->table, info->src->colorkey);
}

// SDL's generic conversion (BlitNtoN) of 24-bit RGB888 onto RGB565 (or
// BGR888 onto BGR565): each channel's top bits, as SDL's takes them apart
// and puts them together.  Four pixels are three source words, B0 G0 R0 B1,
// G1 R1 B2 G2 and R2 B3 G3 R3 from the lowest byte: each field is cut
// straight from its word, by a shift alone where nothing lies below it.
namespace {
// The channels' masks, R (0xf800), G (0x07e0) and B (0x1f), are kept in
// registers: a mask in a register and the shift of its operand make one ARM
// instruction per field, where an immediate mask needs a shift of its own.
struct Masks565 {
    u32 r, g, b;
};
inline u32 rgb24_px0(u32 w0, Masks565 m) { return (m.r & w0 >> 8) | (m.g & w0 >> 5) | (m.b & w0 >> 3); }
inline u32 rgb24_px1(u32 w0, u32 w1, Masks565 m) { return (m.r & w1) | (m.g & w1 << 3) | w0 >> 27; }
inline u32 rgb24_px2(u32 w1, u32 w2, Masks565 m) { return (m.r & w2 << 8) | (m.g & w1 >> 21) | (m.b & w1 >> 19); }
inline u32 rgb24_px3(u32 w2, Masks565 m) { return (m.r & w2 >> 16) | (m.g & w2 >> 13) | (m.b & w2 >> 11); }
inline u16 rgb24_one(const u8 *s) { return static_cast<u16>((s[2] & 0xf8) << 8 | (s[1] & 0xfc) << 3 | s[0] >> 3); }
} // namespace

void FAST_Blit24to565(SDL_BlitInfo *info)
{
    Masks565 m{0xf800, 0x07e0, 0x001f};
    asm("" : "+r"(m.r), "+r"(m.g), "+r"(m.b)); // kept in registers, not folded into immediates
    each_row<u8, h16>(info, [m](const u8 *s, h16 *d, int w) {
        for (; w && !aligned4(s); --w, s += 3) {
            *d++ = rgb24_one(s);
        }
        const w32 *sw = reinterpret_cast<const w32 *>(s);
        if (aligned4(d)) {
            w32 *dw = reinterpret_cast<w32 *>(d);
            // eight a round in SDL_blit_arm.S, the same fields cut the same way
            // (the compiler's loop was 1.4 times the least this can cost)
            const size_t rounds = static_cast<size_t>(w) >> 3;
            FAST_Rgb24Rounds(dw, sw, rounds);
            dw += rounds * 4;
            sw += rounds * 6;
            w &= 7;
            for (; w >= 4; w -= 4, sw += 3, dw += 2) {
                const u32 w0 = sw[0], w1 = sw[1], w2 = sw[2];
                dw[0] = rgb24_px0(w0, m) | rgb24_px1(w0, w1, m) << 16;
                dw[1] = rgb24_px2(w1, w2, m) | rgb24_px3(w2, m) << 16;
            }
            d = reinterpret_cast<h16 *>(dw);
        } else {
            for (; w >= 4; w -= 4, sw += 3, d += 4) {
                const u32 w0 = sw[0], w1 = sw[1], w2 = sw[2];
                d[0] = static_cast<u16>(rgb24_px0(w0, m));
                d[1] = static_cast<u16>(rgb24_px1(w0, w1, m));
                d[2] = static_cast<u16>(rgb24_px2(w1, w2, m));
                d[3] = static_cast<u16>(rgb24_px3(w2, m));
            }
        }
        s = reinterpret_cast<const u8 *>(sw);
        for (; w; --w, s += 3) {
            *d++ = rgb24_one(s);
        }
    });
}

void FAST_Blit1to2(SDL_BlitInfo *info)
{
    // SDL's map holds 256 16-bit pixels; as words they index in one step.
    const u16 *map16 = reinterpret_cast<const u16 *>(info->table);
    u32 table[256];
    for (int i = 0; i < 256; ++i) {
        table[i] = map16[i];
    }
    FAST_Pal8Blit(info, table);
}
#endif

} // extern "C"
