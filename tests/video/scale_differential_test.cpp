// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The scaler of scaled modes against a plain reference: every size class a
// game asks for, odd sizes, every depth of screen onto 16- and 32-bit
// displays, and partial updates at every alignment.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SDL.h"
#include "SDL_fbscale.h"

namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

// Fills a w x h software surface with noise from rng. The red, green and blue masks are set by
// hand per depth, so 15 bits (5-5-5) and 16 bits (5-6-5) are distinct formats of the same pixel
// size. At 8 bits the masks stay zero and a random palette of 256 colours gives the indices their
// meaning. The caller's generator advances, so the result depends on what was drawn from it
// before.
Surface make_screen(int w, int h, int bpp, std::mt19937 &rng)
{
    Uint32 r = 0, g = 0, b = 0;
    switch (bpp) {
    case 15:
        r = 0x7C00, g = 0x03E0, b = 0x001F;
        break;
    case 16:
        r = 0xF800, g = 0x07E0, b = 0x001F;
        break;
    case 24:
    case 32:
        r = 0x00FF0000, g = 0x0000FF00, b = 0x000000FF;
        break;
    default:
        break;
    }
    Surface s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bpp, r, g, b, 0), SDL_FreeSurface);
    if (bpp == 8) {
        std::vector<SDL_Color> colors(256);
        for (SDL_Color &c : colors) {
            c = {static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), 0};
        }
        SDL_SetColors(s.get(), colors.data(), 0, 256);
    }
    auto *p = static_cast<Uint8 *>(s->pixels);
    // The loop runs over pitch * h bytes, so line padding and the bits outside the masks hold
    // noise too. The reference masks those bits out, so a scaler that let the top byte of a 32-bit
    // pixel into a colour would differ from it.
    for (int i = 0; i < s->pitch * h; ++i) {
        p[i] = static_cast<Uint8>(rng());
    }
    return s;
}

// Bytes alone do not tell 15 from 16 bits, as both take 2 bytes a pixel; the masks do. The colours
// of an 8-bit screen are not in here and reach the scaler through FB_ScalerSetPalette.
FB_ScaleFormat format_of(const SDL_Surface *s)
{
    const SDL_PixelFormat *f = s->format;
    return {f->BytesPerPixel, f->Rmask, f->Gmask, f->Bmask};
}

// The display: RGB565 or XRGB8888, w x h.
struct Display {
    int w, h, bytes;
    FB_ScaleFormat format() const
    {
        return bytes == 2 ? FB_ScaleFormat{2, 0xF800, 0x07E0, 0x001F}
                          : FB_ScaleFormat{4, 0x00FF0000, 0x0000FF00, 0x000000FF};
    }
    // Lines follow each other without padding: 320 pixels of 2 bytes make 640. The pages, the
    // reference and first_difference all count on it.
    int pitch() const { return w * bytes; }
};

Uint32 pixel_at(const SDL_Surface *s, int x, int y)
{
    const Uint8 *p = static_cast<const Uint8 *>(s->pixels) + y * s->pitch + x * s->format->BytesPerPixel;
    switch (s->format->BytesPerPixel) {
    case 1:
        return *p;
    case 2:
        return *reinterpret_cast<const Uint16 *>(p);
    case 3:
        // Lowest byte first, as a little-endian host reads the wider pixels, so that the same
        // masks apply to the assembled value.
        return p[0] | (p[1] << 8) | (p[2] << 16);
    default:
        return *reinterpret_cast<const Uint32 *>(p);
    }
}

// A screen pixel's colour as SDL's blitters take it: each channel widened to
// 8 bits by shifting, then narrowed to the display's widths.
void display_channels(const SDL_Surface *s, Uint32 pixel, const Display &d, int out[3])
{
    const SDL_PixelFormat *f = s->format;
    int c8[3];
    if (f->palette != nullptr) {
        const SDL_Color &c = f->palette->colors[pixel];
        c8[0] = c.r, c8[1] = c.g, c8[2] = c.b;
    } else {
        // Shifting leaves the low bits zero instead of repeating the high ones: a full 5-bit red
        // of 31 becomes 31 << 3 = 248, not 255.
        c8[0] = static_cast<int>(((pixel & f->Rmask) >> f->Rshift) << f->Rloss);
        c8[1] = static_cast<int>(((pixel & f->Gmask) >> f->Gshift) << f->Gloss);
        c8[2] = static_cast<int>(((pixel & f->Bmask) >> f->Bshift) << f->Bloss);
    }
    // RGB565 drops 3, 2 and 3 bits, XRGB8888 none. A full 15-bit green thus reaches RGB565 as 248
    // >> 2 = 62, one short of the 63 a full 16-bit green gives.
    const int loss[3] = {d.bytes == 2 ? 3 : 0, d.bytes == 2 ? 2 : 0, d.bytes == 2 ? 3 : 0};
    for (int c = 0; c < 3; ++c) {
        out[c] = c8[c] >> loss[c];
    }
}

// Nothing is masked here: each channel must already fit the display's width, or it would spill
// into its neighbour. display_channels narrows them, and a weighted mean cannot exceed its largest
// input.
Uint32 pack(const Display &d, const int c[3])
{
    return d.bytes == 2 ? static_cast<Uint32>((c[0] << 11) | (c[1] << 5) | c[2])
                        : static_cast<Uint32>((c[0] << 16) | (c[1] << 8) | c[2]);
}

// The weights of screen lines in picture line i of m, n screen lines: the
// covered part of each line, in 256ths rounded at its ends.
std::vector<std::pair<int, int>> weights_ref(int i, int n, int m)
{
    std::vector<std::pair<int, int>> w;
    // Positions are counted in units that need no fractions: screen line j covers j * m to (j + 1)
    // * m, and picture line i covers i * n to (i + 1) * n.
    const long lo = static_cast<long>(i) * n, hi = lo + n;
    auto at = [&](long u) { return (256 * (u - lo) + n / 2) / n; };
    for (int j = 0; j < n; ++j) {
        const long start = std::max<long>(static_cast<long>(j) * m, lo);
        const long end = std::min<long>(static_cast<long>(j + 1) * m, hi);
        if (end > start) {
            w.emplace_back(j, static_cast<int>(at(end) - at(start)));
        }
    }
    return w;
}

struct Picture {
    int x, y, w, h;
};

// A screen that fits is centred at its own size, not enlarged. Otherwise one side fills the
// display and the other follows: 640 x 400 onto 320 x 240 has ratios 0.5 and 0.6, so the width
// decides and the picture is 320 x 200 at (0, 20).
Picture picture_ref(int sw, int sh, const Display &d)
{
    if (sw <= d.w && sh <= d.h) {
        return {(d.w - sw) / 2, (d.h - sh) / 2, sw, sh};
    }
    // Scale by the tighter of the two ratios.
    int w, h;
    if (static_cast<double>(d.w) / sw <= static_cast<double>(d.h) / sh) {
        w = d.w;
        // Adding half the divisor rounds to the nearest line, which keeps thin screens visible:
        // 1024 x 3 onto a width of 320 gives (960 + 512) / 1024 = 1 line where truncation would
        // give 0.
        h = static_cast<int>((static_cast<long>(sh) * d.w + sw / 2) / sw);
    } else {
        h = d.h;
        w = static_cast<int>((static_cast<long>(sw) * d.h + sh / 2) / sh);
    }
    return {(d.w - w) / 2, (d.h - h) / 2, w, h};
}

// The whole display page as the reference draws it; `fill` outside the picture.
std::vector<Uint8> reference(const SDL_Surface *s, const Display &d, Uint8 fill)
{
    std::vector<Uint8> page(static_cast<size_t>(d.pitch()) * d.h, fill);
    const Picture p = picture_ref(s->w, s->h, d);
    // A column's weights do not depend on the row, nor a row's on the column, so each set is
    // worked out once and multiplied per pixel.
    std::vector<std::vector<std::pair<int, int>>> cols(p.w), rows(p.h);
    for (int i = 0; i < p.w; ++i) {
        cols[i] = weights_ref(i, s->w, p.w);
    }
    for (int i = 0; i < p.h; ++i) {
        rows[i] = weights_ref(i, s->h, p.h);
    }
    for (int oy = 0; oy < p.h; ++oy) {
        for (int ox = 0; ox < p.w; ++ox) {
            long sum[3] = {0, 0, 0};
            for (auto [sy, wy] : rows[oy]) {
                for (auto [sx, wx] : cols[ox]) {
                    int c[3];
                    display_channels(s, pixel_at(s, sx, sy), d, c);
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += static_cast<long>(wy) * wx * c[k];
                    }
                }
            }
            int c[3];
            for (int k = 0; k < 3; ++k) {
                // Row and column weights each add up to 256, their products to 65536, so the shift
                // by 16 divides by the total and 32768 rounds to nearest. An area of one colour
                // comes out unchanged.
                c[k] = static_cast<int>((sum[k] + 32768) >> 16);
            }
            const Uint32 v = pack(d, c);
            std::memcpy(&page[static_cast<size_t>(p.y + oy) * d.pitch() + (p.x + ox) * d.bytes], &v,
                        d.bytes);
        }
    }
    return page;
}

// Couples an FB_Scaler to one screen for a test's duration. It keeps a pointer to the surface's
// pixels, not a copy, so the surface must outlive it, and later drawing into the surface is seen
// by the next scale.
struct Scaler {
    FB_Scaler s{};
    Scaler(const SDL_Surface *screen, const Display &d)
    {
        const FB_ScaleFormat src = format_of(screen);
        const FB_ScaleFormat dst = d.format();
        // EXPECT and not ASSERT, because the ASSERT macros return from the function and cannot be
        // used in a constructor.
        EXPECT_EQ(FB_ScalerInit(&s, screen->w, screen->h, &src, d.w, d.h, &dst), 0) << SDL_GetError();
        s.src = static_cast<const Uint8 *>(screen->pixels);
        s.src_pitch = screen->pitch;
        s.dst_pitch = d.pitch();
        if (screen->format->palette != nullptr) {
            FB_ScalerSetPalette(&s, screen->format->palette->colors, 0, 256);
        }
    }
    ~Scaler() { FB_ScalerFree(&s); }
    void full(std::vector<Uint8> &page)
    {
        SDL_Rect all = {0, 0, static_cast<Uint16>(s.src_w), static_cast<Uint16>(s.src_h)};
        FB_ScaleRect(&s, page.data(), &all);
    }
};

// The first pixel where two pages differ, for the message.
std::string first_difference(const std::vector<Uint8> &a, const std::vector<Uint8> &b,
                             const Display &d)
{
    // Works on bytes and turns the index into a pixel: byte 645 of a 320-wide, 2-byte display is
    // pixel 322, shown as (2, 1). Both pages must have the same size.
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            const size_t px = i / d.bytes;
            return "first difference at display pixel (" + std::to_string(px % d.w) + ", " +
                   std::to_string(px / d.w) + ")";
        }
    }
    return "same";
}

struct Size {
    int w, h;
};

// Every size class games ask for, sizes that fit, and odd sizes.
constexpr Size sizes[] = {{640, 480}, {640, 400}, {512, 384}, {800, 600}, {1024, 768},
                          {720, 576}, {333, 257}, {641, 479}, {1023, 767}, {320, 240},
                          {200, 150}, {1, 1},     {1024, 3},  {3, 768}};

TEST(ScaleDifferential, EverySizeAndDepthMatchesThePlainReference)
{
    // The fixed seed makes a failure repeatable. One generator runs through all combinations, so
    // adding or removing a size changes the noise of those after it.
    std::mt19937 rng(27);
    // The portrait display forces other geometry: 320 x 240 is copied 1:1 onto the landscape ones
    // but shrinks to 240 x 180 here.
    for (const Display d : {Display{320, 240, 2}, Display{320, 240, 4}, Display{240, 320, 2}}) {
        for (const Size size : sizes) {
            for (const int bpp : {8, 15, 16, 24, 32}) {
                SCOPED_TRACE(std::to_string(size.w) + "x" + std::to_string(size.h) + "x" +
                             std::to_string(bpp) + " onto " + std::to_string(d.w) + "x" +
                             std::to_string(d.h) + "x" + std::to_string(8 * d.bytes));
                Surface screen = make_screen(size.w, size.h, bpp, rng);
                Scaler scaler(screen.get(), d);
                std::vector<Uint8> page(static_cast<size_t>(d.pitch()) * d.h, 0xA5);
                scaler.full(page);
                // The same 0xA5 fills both pages beforehand, so the comparison also proves that
                // the scaler leaves the borders untouched.
                const std::vector<Uint8> want = reference(screen.get(), d, 0xA5);
                ASSERT_TRUE(page == want) << first_difference(page, want, d);
            }
        }
    }
}

// 640 x 480 onto 320 x 240: each display pixel the rounded mean of its four,
// channel by channel, written out by hand.
TEST(ScaleDifferential, HalfSizeIsTheRoundedMeanOfFour)
{
    std::mt19937 rng(4);
    const Display d{320, 240, 2};
    for (const int bpp : {8, 16}) {
        Surface screen = make_screen(640, 480, bpp, rng);
        Scaler scaler(screen.get(), d);
        std::vector<Uint8> page(static_cast<size_t>(d.pitch()) * d.h);
        scaler.full(page);
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 320; ++x) {
                int sum[3] = {0, 0, 0};
                for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {0, 1}, {1, 1}}) {
                    int c[3];
                    // Channels are narrowed before they are averaged, and the order shows: palette
                    // reds 7, 7, 7, 15 narrow to 0, 0, 0, 1 with a mean of 0, whereas averaging
                    // first gives 9, which narrows to 1.
                    display_channels(screen.get(), pixel_at(screen.get(), 2 * x + dx, 2 * y + dy), d,
                                     c);
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += c[k];
                    }
                }
                int mean[3];
                for (int k = 0; k < 3; ++k) {
                    // Adding 2 rounds halves up: 31, 31, 0, 0 gives (62 + 2) / 4 = 16.
                    mean[k] = (sum[k] + 2) / 4;
                }
                Uint16 got;
                std::memcpy(&got, &page[y * d.pitch() + 2 * x], 2);
                ASSERT_EQ(got, pack(d, mean)) << bpp << " bits, display pixel " << x << "," << y;
            }
        }
    }
}

// A partial update draws exactly what a full one would: after a whole frame,
// new pixels in one rectangle, scaling that rectangle alone gives the page a
// full scale of the new screen gives.  Every alignment of the rectangle's
// corners against the ratio.
TEST(ScaleDifferential, PartialUpdatesAtEveryAlignmentMatchAFullUpdate)
{
    std::mt19937 rng(11);
    struct Case {
        Size size;
        int bpp;
        Display d;
    };
    for (const Case c : {Case{{640, 480}, 16, {320, 240, 2}}, Case{{640, 480}, 8, {320, 240, 2}},
                         Case{{800, 600}, 32, {320, 240, 2}}, Case{{512, 384}, 15, {320, 240, 4}},
                         Case{{333, 257}, 16, {320, 240, 2}}, Case{{640, 480}, 32, {320, 240, 2}},
                         Case{{1024, 768}, 8, {320, 240, 2}}, Case{{720, 576}, 24, {320, 240, 4}},
                         Case{{512, 384}, 16, {320, 240, 2}}, Case{{1024, 768}, 32, {320, 240, 2}},
                         Case{{800, 600}, 16, {320, 240, 2}}, Case{{800, 600}, 8, {320, 240, 2}}}) {
        Surface screen = make_screen(c.size.w, c.size.h, c.bpp, rng);
        Scaler scaler(screen.get(), c.d);
        std::vector<Uint8> page(static_cast<size_t>(c.d.pitch()) * c.d.h, 0);
        scaler.full(page);
        // Eight successive offsets run through a whole cycle of the 2:1, 5:2 and 8:5 ratios, which
        // repeat after 2, 5 and 8 screen pixels.
        for (int x = 0; x < 8; ++x) {
            for (int y = 0; y < 8; ++y) {
                for (const int w : {1, 2, 3, 5, 8, 13}) {
                    const int h = 1 + (x + y + w) % 7;
                    SDL_Rect r = {static_cast<Sint16>(64 + x), static_cast<Sint16>(32 + y),
                                  static_cast<Uint16>(w), static_cast<Uint16>(h)};
                    // SDL_FillRect writes the clipped rectangle back into its argument, so it gets
                    // a copy and r stays as asked.
                    SDL_Rect fill = r;
                    SDL_FillRect(screen.get(), &fill, rng());
                    // The page is carried from one rectangle to the next and not redrawn, so it
                    // must stay right through the whole series of partial updates.
                    FB_ScaleRect(&scaler.s, page.data(), &r);
                    std::vector<Uint8> whole(page.size(), 0);
                    scaler.full(whole);
                    ASSERT_TRUE(page == whole)
                        << c.size.w << "x" << c.size.h << "x" << c.bpp << ": rectangle " << r.x
                        << "," << r.y << " " << r.w << "x" << r.h << ", "
                        << first_difference(page, whole, c.d);
                }
            }
        }
        // Rectangles reaching past the screen are clipped to it.
        SDL_Rect outside = {static_cast<Sint16>(c.size.w - 3), static_cast<Sint16>(c.size.h - 2), 50,
                            50};
        // Here the copy matters: the fill cuts its rectangle to the 3 x 2 pixels inside the
        // screen, while the scaler still receives the full 50 x 50 and has to clip it itself.
        SDL_Rect fill = outside;
        SDL_FillRect(screen.get(), &fill, rng());
        FB_ScaleRect(&scaler.s, page.data(), &outside);
        std::vector<Uint8> whole(page.size(), 0);
        scaler.full(whole);
        EXPECT_TRUE(page == whole) << first_difference(page, whole, c.d);
    }
}

} // namespace
