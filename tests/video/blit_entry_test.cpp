// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's blit entry (SDL_UpperBlit in src/video/SDL_surface.cpp)
// against SDL's own (SDL_core_UpperBlit) on the same inputs: the return code,
// the error, the rectangle written back and every byte of the destination
// must agree, for clipping against the source's size and the destination's
// clip rectangle from every side, NULL and locked surfaces, RLE sources,
// surfaces that need a lock, maps made for another destination or made stale.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "SDL.h"
#include "SDL_blit_fast.h"

extern "C" {
#include "SDL_pixels_c.h"
int SDL_core_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
}

namespace {

using SurfacePtr = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

SurfacePtr surface(int w, int h, int bits, std::mt19937 &rng)
{
    const bool pal = bits == 8;
    SurfacePtr s(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, bits, pal ? 0 : 0xf800, pal ? 0 : 0x07e0,
                                      pal ? 0 : 0x001f, 0),
                 SDL_FreeSurface);
    auto *p = static_cast<Uint8 *>(s->pixels);
    for (int i = 0; i < s->pitch * h; ++i) {
        p[i] = static_cast<Uint8>(rng());
    }
    if (pal) {
        SDL_Color colors[256];
        for (auto &c : colors) {
            c = {static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), 0};
        }
        SDL_SetColors(s.get(), colors, 0, 256);
    }
    return s;
}

// An unlocked surface's pixels (those of a surface with an offset start there).
Uint8 *pixels_of(SDL_Surface *s)
{
    return static_cast<Uint8 *>(s->pixels) + s->offset;
}

SurfacePtr copy_of(SDL_Surface *s)
{
    SurfacePtr c(SDL_ConvertSurface(s, s->format, s->flags & ~SDL_RLEACCEL), SDL_FreeSurface);
    std::memcpy(c->pixels, pixels_of(s), static_cast<size_t>(s->pitch) * s->h);
    return c;
}

bool same_pixels(SDL_Surface *a, SDL_Surface *b)
{
    return std::memcmp(pixels_of(a), pixels_of(b), static_cast<size_t>(a->pitch) * a->h) == 0;
}

std::string text(const SDL_Rect &r)
{
    return "{" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.w) + ", " +
           std::to_string(r.h) + "}";
}

using Blit = int (*)(SDL_Surface *, SDL_Rect *, SDL_Surface *, SDL_Rect *);

struct Outcome {
    int result;
    std::string error;
    SDL_Rect rect;
};

Outcome blit_with(Blit blit, SDL_Surface *src, const SDL_Rect *srcrect, SDL_Surface *dst, const SDL_Rect *dstrect)
{
    SDL_Rect sr = srcrect ? *srcrect : SDL_Rect{};
    SDL_Rect dr = dstrect ? *dstrect : SDL_Rect{};
    SDL_ClearError();
    const int result = blit(src, srcrect ? &sr : nullptr, dst, dstrect ? &dr : nullptr);
    if (srcrect) {
        EXPECT_EQ(text(sr), text(*srcrect)) << "the source rectangle was changed";
    }
    return {result, SDL_GetError(), dr};
}

// The same blit through both entries, on copies of the destination; the
// source is shared (a blit does not change it).  MAPPED: the source's map is
// made for our destination first, as after an earlier blit there (the case
// the short entry takes); otherwise it is left for another destination.
void expect_same(SDL_Surface *src, const SDL_Rect *srcrect, SDL_Surface *dst, const SDL_Rect *dstrect,
                 const std::string &what, bool mapped = true)
{
    SurfacePtr theirs = copy_of(dst);
    if (dst->clip_rect.w != dst->w || dst->clip_rect.h != dst->h || dst->clip_rect.x || dst->clip_rect.y) {
        SDL_SetClipRect(theirs.get(), &dst->clip_rect);
    }
    if (mapped) {
        ASSERT_EQ(SDL_MapSurface(src, dst), 0) << what;
        ASSERT_NE(FAST_SoftBlit, nullptr);
        ASSERT_EQ(src->map->dst, dst);
    }
    const Outcome ours = blit_with(SDL_UpperBlit, src, srcrect, dst, dstrect);
    const Outcome sdls = blit_with(SDL_core_UpperBlit, src, srcrect, theirs.get(), dstrect);
    EXPECT_EQ(ours.result, sdls.result) << what;
    EXPECT_EQ(ours.error, sdls.error) << what;
    if (dstrect) {
        EXPECT_EQ(text(ours.rect), text(sdls.rect)) << what << ": the rectangle written back";
    }
    EXPECT_TRUE(same_pixels(dst, theirs.get())) << what << ": the destinations differ";
}

class BlitEntry : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // the dummy driver: surfaces that need a lock call its lock
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    }
    static void TearDownTestSuite() { SDL_Quit(); }
    std::mt19937 rng{4242};
};

// Source rectangles, destination positions and clip rectangles that cut from
// every side, miss entirely, or hold more than the surfaces: random, many.
TEST_F(BlitEntry, ClipsAndWritesBackTheRectangleAsSdlDoes)
{
    for (int bits : {16, 8}) {
        SurfacePtr src = surface(23, 17, bits, rng);
        for (int i = 0; i < 3000; ++i) {
            SurfacePtr dst = surface(41, 29, 16, rng);
            std::uniform_int_distribution<int> pos(-30, 50), size(0, 60);
            const SDL_Rect clip{static_cast<Sint16>(pos(rng)), static_cast<Sint16>(pos(rng)),
                                static_cast<Uint16>(size(rng)), static_cast<Uint16>(size(rng))};
            if (i % 3 == 0) {
                SDL_SetClipRect(dst.get(), &clip);
            }
            // SDL ignores the source's clip rectangle; so must we
            if (i % 5 == 0) {
                SDL_Rect sclip{2, 3, 5, 6};
                SDL_SetClipRect(src.get(), &sclip);
            } else {
                SDL_SetClipRect(src.get(), nullptr);
            }
            const SDL_Rect sr{static_cast<Sint16>(pos(rng) / 2), static_cast<Sint16>(pos(rng) / 2),
                              static_cast<Uint16>(size(rng)), static_cast<Uint16>(size(rng))};
            const SDL_Rect dr{static_cast<Sint16>(pos(rng)), static_cast<Sint16>(pos(rng)),
                              static_cast<Uint16>(size(rng)), static_cast<Uint16>(size(rng))};
            const bool with_src = i % 4 != 1, with_dst = i % 7 != 2;
            expect_same(src.get(), with_src ? &sr : nullptr, dst.get(), with_dst ? &dr : nullptr,
                        std::to_string(bits) + "-bit source, case " + std::to_string(i) + ": source " +
                            (with_src ? text(sr) : "NULL") + ", destination " + (with_dst ? text(dr) : "NULL") +
                            ", clip " + text(dst->clip_rect));
            if (HasFailure()) {
                return;
            }
        }
    }
}

// Rectangles at the edges of what SDL_Rect holds: SDL's arithmetic wraps the
// same way in both.
TEST_F(BlitEntry, ExtremeRectangles)
{
    SurfacePtr src = surface(16, 16, 16, rng);
    SurfacePtr dst = surface(32, 32, 16, rng);
    const SDL_Rect rects[] = {{-32768, -32768, 65535, 65535}, {32767, 32767, 65535, 65535},
                              {-16, -16, 16, 16},             {0, 0, 0, 0},
                              {-1, -1, 65535, 2},             {31, 31, 1, 1}};
    for (const SDL_Rect &a : rects) {
        for (const SDL_Rect &b : rects) {
            expect_same(src.get(), &a, dst.get(), &b, "source " + text(a) + ", destination " + text(b));
        }
    }
}

// The destination rectangle may be the destination's own clip rectangle,
// which the blit writes while it clips against it; and a game may write the
// clip rectangle by hand.  (Not past the top left corner: there SDL itself
// writes outside the surface.)
TEST_F(BlitEntry, ClipRectangleAsDestinationOrWrittenByHand)
{
    SurfacePtr src = surface(6, 5, 16, rng);
    const SDL_Rect clips[] = {{0, 0, 30, 20}, {4, 3, 6, 5}, {4, 3, 9, 9}, {5, 4, 3, 2}, {20, 10, 40, 40}};
    for (const SDL_Rect &clip : clips) {
        SurfacePtr ours = surface(30, 20, 16, rng);
        SurfacePtr theirs = copy_of(ours.get());
        ASSERT_EQ(SDL_MapSurface(src.get(), ours.get()), 0);
        ours->clip_rect = clip;
        theirs->clip_rect = clip;
        const int a = SDL_UpperBlit(src.get(), nullptr, ours.get(), &ours->clip_rect);
        const int b = SDL_core_UpperBlit(src.get(), nullptr, theirs.get(), &theirs->clip_rect);
        EXPECT_EQ(a, b) << text(clip);
        EXPECT_EQ(text(ours->clip_rect), text(theirs->clip_rect)) << text(clip);
        EXPECT_TRUE(same_pixels(ours.get(), theirs.get())) << text(clip);
        for (const SDL_Rect at : {SDL_Rect{-2, 1, 0, 0}, SDL_Rect{1, 1, 0, 0}, SDL_Rect{7, 8, 0, 0}}) {
            ours->clip_rect = theirs->clip_rect = clip;
            expect_same(src.get(), nullptr, ours.get(), &at, "clip " + text(clip) + " at " + text(at));
        }
    }
}

TEST_F(BlitEntry, NullAndLockedSurfacesFailAsSdlDoes)
{
    SurfacePtr src = surface(8, 8, 16, rng);
    SurfacePtr dst = surface(8, 8, 16, rng);
    SDL_Rect r{1, 1, 0, 0};
    for (Blit blit : {SDL_UpperBlit, SDL_core_UpperBlit}) {
        const char *who = blit == SDL_UpperBlit ? "ours" : "SDL's";
        Outcome o = blit_with(blit, nullptr, nullptr, dst.get(), &r);
        EXPECT_EQ(o.result, -1) << who;
        EXPECT_EQ(o.error, "SDL_UpperBlit: passed a NULL surface") << who;
        o = blit_with(blit, src.get(), nullptr, nullptr, &r);
        EXPECT_EQ(o.result, -1) << who;
        for (SDL_Surface *locked : {src.get(), dst.get()}) {
            ASSERT_EQ(SDL_LockSurface(locked), 0);
            o = blit_with(blit, src.get(), nullptr, dst.get(), &r);
            EXPECT_EQ(o.result, -1) << who;
            EXPECT_EQ(o.error, "Surfaces must not be locked during blit") << who;
            EXPECT_EQ(text(o.rect), text(r)) << who << ": a failed blit leaves the rectangle";
            SDL_UnlockSurface(locked);
        }
    }
}

// Every kind of source the entry meets: an RLE source (SDL's RLE blit runs),
// sources and destinations that must be locked (SDL_ASYNCBLIT and an offset
// to the pixels, as a screen or a surface in video memory has), a surface
// onto itself, a map made for another destination, a map made stale by a
// new colour key or alpha.
TEST_F(BlitEntry, EverySourceKindAsSdl)
{
    struct Case {
        const char *name;
        std::function<void(SDL_Surface *src, SDL_Surface *dst)> set_up;
    };
    const Case cases[] = {
        {"plain copy", [](SDL_Surface *, SDL_Surface *) {}},
        {"colour key", [](SDL_Surface *s, SDL_Surface *) { SDL_SetColorKey(s, SDL_SRCCOLORKEY, 0); }},
        {"RLE colour key",
         [](SDL_Surface *s, SDL_Surface *) {
             auto *p = static_cast<Uint16 *>(s->pixels);
             for (int i = 0; i < s->pitch / 2 * s->h; i += 3) {
                 p[i] = 0x1234;
             }
             SDL_SetColorKey(s, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0x1234);
         }},
        {"surface alpha", [](SDL_Surface *s, SDL_Surface *) { SDL_SetAlpha(s, SDL_SRCALPHA, 77); }},
        {"asynchronous source", [](SDL_Surface *s, SDL_Surface *) { s->flags |= SDL_ASYNCBLIT; }},
        {"asynchronous destination", [](SDL_Surface *, SDL_Surface *d) { d->flags |= SDL_ASYNCBLIT; }},
        {"destination pixels at an offset",
         [](SDL_Surface *, SDL_Surface *d) {
             // the lock adds the offset: unlocked, pixels point one row before
             d->offset = d->pitch;
             d->pixels = static_cast<Uint8 *>(d->pixels) - d->pitch;
         }},
    };
    for (const Case &c : cases) {
        SurfacePtr src = surface(12, 9, 16, rng);
        SurfacePtr dst = surface(30, 20, 16, rng);
        SurfacePtr other = surface(30, 20, 16, rng);
        c.set_up(src.get(), dst.get());
        // a map made for another destination first
        SDL_Rect at{3, 4, 0, 0};
        ASSERT_EQ(SDL_BlitSurface(src.get(), nullptr, other.get(), &at), 0) << c.name;
        for (Sint16 x : {-5, 0, 7, 25}) {
            const SDL_Rect dr{x, static_cast<Sint16>(x / 2), 0, 0};
            expect_same(src.get(), nullptr, dst.get(), &dr, std::string(c.name) + " at x " + std::to_string(x),
                        x != -5);
        }
        // a new key makes the map stale: SDL chooses again
        SDL_MapSurface(src.get(), dst.get());
        SDL_SetColorKey(src.get(), SDL_SRCCOLORKEY, 0xffff);
        const SDL_Rect dr{2, 2, 0, 0};
        expect_same(src.get(), nullptr, dst.get(), &dr, std::string(c.name) + ", then keyed", false);
        if (dst->offset) {
            dst->pixels = static_cast<Uint8 *>(dst->pixels) + dst->offset;
            dst->offset = 0;
        }
    }
    // a surface onto itself, overlapping (SDL's overlap-safe copy)
    SurfacePtr s = surface(20, 20, 16, rng);
    SurfacePtr before = copy_of(s.get());
    SDL_Rect sr{0, 0, 15, 15}, dr{3, 2, 0, 0};
    SDL_Rect sr2 = sr, dr2 = dr;
    ASSERT_EQ(SDL_UpperBlit(s.get(), &sr, s.get(), &dr), 0);
    ASSERT_EQ(SDL_core_UpperBlit(before.get(), &sr2, before.get(), &dr2), 0);
    EXPECT_EQ(text(dr), text(dr2));
    EXPECT_TRUE(same_pixels(s.get(), before.get()));
}

} // namespace
