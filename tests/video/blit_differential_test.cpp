// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's fast fills and blits against SDL's own C loops, on the same
// random inputs: every fast path, widths 1 to 40, every source and
// destination alignment, clipped rectangles, colour keys that occur and keys
// that cannot, alpha 0, 1, 127, 128 and 255.  The destination surfaces must
// agree byte for byte, all of them (a loop that writes past its rectangle
// shows too).  SDL's own loops are reached through SDL's functions as the
// static library has them, renamed SDL_core_*.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SDL.h"
#include "SDL_blit_fast.h"

extern "C" {
#include "SDL_pixels_c.h"
int SDL_core_CalculateBlit(SDL_Surface *surface);
int SDL_core_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color);
int SDL_core_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
}

namespace {

struct Format {
    const char *name;
    int bits;
    Uint32 r, g, b, a;
};
constexpr Format rgb565{"RGB565", 16, 0xf800, 0x07e0, 0x001f, 0};
constexpr Format bgr565{"BGR565", 16, 0x001f, 0x07e0, 0xf800, 0};
constexpr Format argb4444{"ARGB4444", 16, 0x0f00, 0x00f0, 0x000f, 0xf000};
constexpr Format argb8888{"ARGB8888", 32, 0xff0000, 0xff00, 0xff, 0xff000000};
constexpr Format abgr8888{"ABGR8888", 32, 0xff, 0xff00, 0xff0000, 0xff000000};
constexpr Format xrgb8888{"XRGB8888", 32, 0xff0000, 0xff00, 0xff, 0};
constexpr Format pal8{"8-bit palette", 8, 0, 0, 0, 0};
constexpr Format rgb888{"RGB888", 24, 0xff0000, 0xff00, 0xff, 0};
constexpr Format bgr888{"BGR888", 24, 0xff, 0xff00, 0xff0000, 0};

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr make_surface(const Format &f, int w, int h, std::mt19937 &rng)
{
    SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, f.bits, f.r, f.g, f.b, f.a),
                 SDL_FreeSurface);
    if (!s) {
        ADD_FAILURE() << "SDL_CreateRGBSurface: " << SDL_GetError();
        return s;
    }
    auto *p = static_cast<Uint8 *>(s->pixels);
    for (int i = 0; i < s->pitch * h; ++i) {
        p[i] = static_cast<Uint8>(rng());
    }
    if (f.bits == 8) {
        SDL_Color colors[256];
        for (auto &c : colors) {
            c = {static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), 0};
        }
        SDL_SetColors(s.get(), colors, 0, 256);
    }
    return s;
}

SurfacePtr copy_of(SDL_Surface *s, const Format &f)
{
    SurfacePtr c(SDL_CreateRGBSurface(SDL_SWSURFACE, s->w, s->h, f.bits, f.r, f.g, f.b, f.a),
                 SDL_FreeSurface);
    std::memcpy(c->pixels, s->pixels, static_cast<size_t>(s->pitch) * s->h);
    if (s->format->palette) {
        // an 8-bit destination's palette decides SDL's map
        SDL_SetColors(c.get(), s->format->palette->colors, 0, s->format->palette->ncolors);
    }
    return c;
}

std::string first_difference(SDL_Surface *a, SDL_Surface *b)
{
    const auto *pa = static_cast<const Uint8 *>(a->pixels);
    const auto *pb = static_cast<const Uint8 *>(b->pixels);
    for (int i = 0; i < a->pitch * a->h; ++i) {
        if (pa[i] != pb[i]) {
            char text[128];
            std::snprintf(text, sizeof text, "byte %d (row %d, byte %d of the row): ours %02x, SDL's %02x",
                          i, i / a->pitch, i % a->pitch, pa[i], pb[i]);
            return text;
        }
    }
    return {};
}

// How a source surface is set up for one path.
struct BlitCase {
    const char *name;
    Format src, dst;
    Uint32 flags;       // SDL_SRCCOLORKEY / SDL_SRCALPHA / SDL_RLEACCEL
    SDL_loblit expect;  // the fast loop that must be chosen; null: SDL's stays
    bool same_palette = false; // 8 bits: the destination takes the source's palette (no map)
};

// Loops with a row on ARM only (on the PC, SDL's own are as fast or faster).
#if FAST_ARM_ROWS
#define ARM_ONLY(loop) loop
#else
#define ARM_ONLY(loop) nullptr
#endif

void PrintTo(const BlitCase &c, std::ostream *os)
{
    *os << c.name;
}

class BlitDifferential : public ::testing::TestWithParam<BlitCase> {};

// Some source pixels equal the key, so keyed and unkeyed pixels mix; some
// per-pixel alphas are 0 and 255, the cases SDL's loops treat apart, and
// some pixels take their left neighbour's alpha.
void seed_specials(SDL_Surface *s, const Format &f, Uint32 key, bool keyed, std::mt19937 &rng)
{
    auto *p = static_cast<Uint8 *>(s->pixels);
    for (int y = 0; y < s->h; ++y) {
        for (int x = 0; x < s->w; ++x) {
            const unsigned r = rng() % 8;
            if (f.bits == 8 && keyed && r < 3) {
                p[y * s->pitch + x] = static_cast<Uint8>(key);
            } else if (f.bits == 16 && keyed && r < 3) {
                reinterpret_cast<Uint16 *>(p + y * s->pitch)[x] = static_cast<Uint16>(key);
            } else if (f.bits == 32 && f.a && r < 4) {
                auto &px = reinterpret_cast<Uint32 *>(p + y * s->pitch)[x];
                px = (px & 0x00ffffff) | (r < 2 ? 0u : 0xff000000u);
            } else if (f.bits == 32 && f.a && r < 6 && x > 0) {
                // runs of one alpha, which a loop may blend two at a time
                auto *row = reinterpret_cast<Uint32 *>(p + y * s->pitch);
                row[x] = (row[x] & 0x00ffffff) | (row[x - 1] & 0xff000000);
            }
        }
    }
}

TEST_P(BlitDifferential, DrawsWhatSdlDraws)
{
    const BlitCase &c = GetParam();
    std::mt19937 rng(12345);
    const bool keyed = c.flags & SDL_SRCCOLORKEY;
    const bool alpha = c.flags & SDL_SRCALPHA;
    // keys that occur in the data, and one beyond the pixel's bits that cannot
    const bool indexed = c.src.bits == 8;
    const std::vector<Uint32> keys = !keyed   ? std::vector<Uint32>{0}
                                     : indexed ? std::vector<Uint32>{0x5a, 0x00, 0x15a}
                                               : std::vector<Uint32>{0xf81f, 0x0000, 0x1f81f};
    // per-surface alpha where the source has no alpha channel
    const std::vector<Uint8> alphas = alpha && !c.src.a ? std::vector<Uint8>{0, 1, 127, 128, 255, 100}
                                                        : std::vector<Uint8>{255};
    int compared = 0;
    for (Uint32 key : keys) {
        for (Uint8 a : alphas) {
            for (int w = 1; w <= 40; ++w) {
                for (int sx = 0; sx < 4; ++sx) {
                    for (int dx = 0; dx < 4; ++dx) {
                        SurfacePtr src = make_surface(c.src, 48, 4, rng);
                        seed_specials(src.get(), c.src, key, keyed && key <= (indexed ? 0xffu : 0xffffu), rng);
                        SurfacePtr ours = make_surface(c.dst, 50, 5, rng);
                        if (c.same_palette) {
                            SDL_SetColors(ours.get(), src->format->palette->colors, 0, 256);
                        }
                        SurfacePtr sdls = copy_of(ours.get(), c.dst);
                        if (keyed) {
                            SDL_SetColorKey(src.get(), SDL_SRCCOLORKEY | (c.flags & SDL_RLEACCEL), key);
                        }
                        SDL_SetAlpha(src.get(), alpha ? SDL_SRCALPHA : 0, a);
                        // rows 1..3 of the source to rows 1..3 of the destination;
                        // the last rows and wide rectangles are clipped
                        const Sint16 dy = static_cast<Sint16>(1 + (w % 3));
                        SDL_Rect sr{static_cast<Sint16>(sx), 1, static_cast<Uint16>(w), 3};
                        SDL_Rect dr{static_cast<Sint16>(dx + (w > 36 ? 20 : 0)), dy, 0, 0};
                        SDL_Rect sr2 = sr, dr2 = dr;

                        ASSERT_EQ(SDL_BlitSurface(src.get(), &sr, ours.get(), &dr), 0) << SDL_GetError();
                        // opaque surface alpha is no alpha to SDL
                        SDL_loblit expect = c.expect;
                        if (alpha && !c.src.a && a == SDL_ALPHA_OPAQUE && expect) {
                            expect = keyed ? ARM_ONLY(FAST_Blit2to2Key) : ARM_ONLY(FAST_BlitCopy);
                        }
                        // a key beyond 16 bits (which matches nothing) stays SDL's where
                        // the loop compares keys (sources without an alpha channel)
                        if (keyed && key > 0xffff && !c.src.a && !indexed) {
                            expect = nullptr;
                        }
                        const SDL_loblit chosen = src->map->sw_data->blit;
                        if (expect) {
                            ASSERT_EQ(chosen, expect)
                                << "the fast loop was not chosen (key " << key << ", alpha " << int(a) << ")";
                        }
                        // the same blit with SDL's own choice of loop and SDL's entry
                        ASSERT_EQ(SDL_MapSurface(src.get(), sdls.get()), 0);
                        ASSERT_EQ(SDL_core_CalculateBlit(src.get()), 0);
                        if (!expect) {
                            ASSERT_EQ(chosen, src->map->sw_data->blit) << "SDL's own loop was not kept";
                        }
                        ASSERT_EQ(SDL_core_UpperBlit(src.get(), &sr2, sdls.get(), &dr2), 0);
                        ASSERT_EQ(dr.w, dr2.w);
                        const std::string diff = first_difference(ours.get(), sdls.get());
                        ASSERT_TRUE(diff.empty()) << "width " << w << ", source x " << sx
                                                  << ", destination x " << dr.x << ", key 0x"
                                                  << std::hex << key << std::dec << ", alpha "
                                                  << int(a) << ": " << diff;
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

const BlitCase blit_cases[] = {
    {"Copy565", rgb565, rgb565, 0, ARM_ONLY(FAST_BlitCopy)},
    {"Copy8888", xrgb8888, xrgb8888, 0, ARM_ONLY(FAST_BlitCopy)},
    {"Key565", rgb565, rgb565, SDL_SRCCOLORKEY, ARM_ONLY(FAST_Blit2to2Key)},
    {"KeyARGB4444", argb4444, argb4444, SDL_SRCCOLORKEY, nullptr}, // the key is masked: SDL's
    {"SurfaceAlpha565", rgb565, rgb565, SDL_SRCALPHA, FAST_Blit565to565SurfaceAlpha},
    {"SurfaceAlphaKey565", rgb565, rgb565, SDL_SRCALPHA | SDL_SRCCOLORKEY, FAST_Blit565to565SurfaceAlphaKey},
    {"PixelAlphaARGBto565", argb8888, rgb565, SDL_SRCALPHA, ARM_ONLY(FAST_BlitARGBto565PixelAlpha)},
    {"PixelAlphaABGRtoBGR565", abgr8888, bgr565, SDL_SRCALPHA, ARM_ONLY(FAST_BlitARGBto565PixelAlpha)},
    {"PixelAlphaKeyARGBto565", argb8888, rgb565, SDL_SRCALPHA | SDL_SRCCOLORKEY, ARM_ONLY(FAST_BlitARGBto565PixelAlpha)},
    {"Palette8to565", pal8, rgb565, 0, ARM_ONLY(FAST_Blit1to2)},
    // between two palettes, through SDL's map; with a key, mapped and unmapped
    {"Palette8to8", pal8, pal8, 0, ARM_ONLY(FAST_Blit1to1)},
    {"KeyPalette8to8", pal8, pal8, SDL_SRCCOLORKEY, ARM_ONLY(FAST_Blit1to1Key)},
    {"KeySamePalette8to8", pal8, pal8, SDL_SRCCOLORKEY, ARM_ONLY(FAST_Blit1to1Key), true},
    {"SamePalette8to8", pal8, pal8, 0, ARM_ONLY(FAST_BlitCopy), true},
    // SDL's generic conversion from 24 bits: RGB888 onto RGB565, BGR888 onto
    // BGR565; BGR888 onto RGB565 stays SDL's
    {"Convert24to565", rgb888, rgb565, 0, ARM_ONLY(FAST_Blit24to565)},
    {"ConvertBGR24toBGR565", bgr888, bgr565, 0, ARM_ONLY(FAST_Blit24to565)},
    {"ConvertBGR24to565", bgr888, rgb565, 0, nullptr},
    // RLE surfaces stay SDL's; the choice must not disturb them
    {"RleKey565", rgb565, rgb565, SDL_SRCCOLORKEY | SDL_RLEACCEL, nullptr},
    // formats with no fast loop
    {"SurfaceAlpha565to8888", rgb565, xrgb8888, SDL_SRCALPHA, nullptr},
};

INSTANTIATE_TEST_SUITE_P(Paths, BlitDifferential, ::testing::ValuesIn(blit_cases),
                         [](const auto &info) { return std::string(info.param.name); });

// Fills of 8, 16 and 32 bits: every start and width in a row, clipped
// rectangles, zero and other colours (8 bits without a palette too, which
// SDL's fill leaves as it is unless the colour is zero).
TEST(FillDifferential, DrawsWhatSdlDraws)
{
    std::mt19937 rng(777);
    const Format formats[] = {pal8, rgb565, xrgb8888, {"RGB332", 8, 0xe0, 0x1c, 0x03, 0}};
    for (const Format &f : formats) {
        for (Uint32 color : {0u, 0x12345678u, 0xffffffffu, 0x10000u}) {
            for (int w = 0; w <= 40; ++w) {
                for (int x = -3; x < 5; ++x) {
                    SurfacePtr ours = make_surface(f, 44, 5, rng);
                    SurfacePtr sdls = copy_of(ours.get(), f);
                    if (x == 4) {
                        SDL_Rect clip{2, 1, 30, 3};
                        SDL_SetClipRect(ours.get(), &clip);
                        SDL_SetClipRect(sdls.get(), &clip);
                    }
                    SDL_Rect r1{static_cast<Sint16>(x), static_cast<Sint16>(x - 1), static_cast<Uint16>(w), 4};
                    SDL_Rect r2 = r1;
                    ASSERT_EQ(SDL_FillRect(ours.get(), &r1, color), SDL_core_FillRect(sdls.get(), &r2, color));
                    EXPECT_EQ(r1.x, r2.x);
                    EXPECT_EQ(r1.y, r2.y);
                    EXPECT_EQ(r1.w, r2.w);
                    EXPECT_EQ(r1.h, r2.h);
                    const std::string diff = first_difference(ours.get(), sdls.get());
                    ASSERT_TRUE(diff.empty()) << f.name << ", colour 0x" << std::hex << color << std::dec
                                              << ", x " << x << ", width " << w << ": " << diff;
                }
            }
            // the whole surface, and a surface whose rows are contiguous
            SurfacePtr ours = make_surface(f, 64, 7, rng);
            SurfacePtr sdls = copy_of(ours.get(), f);
            ASSERT_EQ(SDL_FillRect(ours.get(), nullptr, color), SDL_core_FillRect(sdls.get(), nullptr, color));
            ASSERT_TRUE(first_difference(ours.get(), sdls.get()).empty()) << f.name;
        }
    }
}

} // namespace
