// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The drawing paths a game's frame spends its time in, on a 320x240x16
// screen (SDL's dummy video driver):
//
//   fill        SDL_FillRect of the whole screen
//   copy        a full 320x240 16-bit surface blitted onto the screen
//   key         100 colour-keyed 16x16 sprites, 16-bit
//   keyrle      the same sprites with SDL_RLEACCEL (SDL's RLE blitter, for
//               comparison: no fast loop of ours takes part)
//   alpha       100 16x16 sprites, per-surface alpha 100, 16-bit
//   alphakey    the same with a colour key too
//   pixelalpha  100 16x16 ARGB8888 sprites with per-pixel alpha
//   pixelalpha128  the same with every pixel at alpha 128 (the blend at
//               every pixel, none skipped or copied)
//   entry       100 blits of a 1x1 16-bit surface: what SDL_BlitSurface
//               costs around the loop (clipping, lock checks, dispatch)
//   harness     the same 100 calls to a function that draws nothing: this
//               program's own cost per sprite, taken off the entry's figure
//   palette     an 8-bit palette surface, full screen
//   palette8    the same onto a 320x240 8-bit surface of another palette
//               (SDL's map from one palette to the other; the loop an
//               8-bit game reaches whose images keep their own palettes)
//   key8        100 colour-keyed 16x16 8-bit sprites onto that surface
//   convert24   a full 320x240 24-bit RGB888 picture onto the screen (SDL's
//               generic conversion: a 24-bit BMP loaded and shown, or
//               SDL_DisplayFormat of it)
//   memset      memset of the frame (the bound for fill)
//   memcpy      memcpy of the frame (the bound for copy)
//
// The sprites are discs of radius 7.5 in a 16x16 square: 76% of their pixels
// drawn, the corners keyed out or transparent; the per-pixel alpha sprite has
// an edge of one to two pixels between 0 and 255.  Sprite positions step by
// odd amounts, so all alignments occur.
//
//   blit_bench run PATH FRAMES   set up, then draw FRAMES frames of PATH
//                                (for instruction counts: the difference
//                                between FRAMES=N and FRAMES=0, over N; set
//                                SDL_NOFASTBLIT for SDL's own loops)
//   blit_bench time [FRAMES]     time every path on this machine, ours and
//                                SDL's own loops, as ratios to memset/memcpy
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SDL.h"

extern "C" {
#include "SDL_blit.h"
int SDL_core_CalculateBlit(SDL_Surface *surface);
int SDL_core_FillRect(SDL_Surface *dst, SDL_Rect *dstrect, Uint32 color);
int SDL_core_UpperBlit(SDL_Surface *src, SDL_Rect *srcrect, SDL_Surface *dst, SDL_Rect *dstrect);
}

namespace {

constexpr int width = 320;
constexpr int height = 240;
constexpr int sprites = 100;
constexpr int side = 16;

struct Scene {
    SDL_Surface *screen = nullptr;
    SDL_Surface *full16 = nullptr;
    SDL_Surface *full8 = nullptr;
    SDL_Surface *key = nullptr;
    SDL_Surface *keyrle = nullptr;
    SDL_Surface *alpha = nullptr;
    SDL_Surface *alphakey = nullptr;
    SDL_Surface *pixelalpha = nullptr;
    SDL_Surface *pixelalpha128 = nullptr;
    SDL_Surface *dot = nullptr;
    SDL_Surface *screen8 = nullptr;
    SDL_Surface *key8 = nullptr;
    SDL_Surface *full24 = nullptr;
    std::vector<Uint8> frame;
};

// Distance of a sprite pixel's centre from the sprite's centre.
double radius_at(int x, int y)
{
    return std::hypot(x + 0.5 - side / 2.0, y + 0.5 - side / 2.0);
}

SDL_Surface *sprite16(std::mt19937 &rng, bool keyed)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, 16, 0xf800, 0x07e0, 0x001f, 0);
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<Uint16 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch);
        for (int x = 0; x < side; ++x) {
            row[x] = radius_at(x, y) < 7.5 ? static_cast<Uint16>(rng() % 0xf81f) : 0xf81f;
        }
    }
    if (keyed) {
        SDL_SetColorKey(s, SDL_SRCCOLORKEY, 0xf81f);
    }
    return s;
}

SDL_Surface *sprite_argb(std::mt19937 &rng, bool half)
{
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, 32, 0xff0000, 0xff00, 0xff, 0xff000000);
    for (int y = 0; y < side; ++y) {
        auto *row = reinterpret_cast<Uint32 *>(static_cast<Uint8 *>(s->pixels) + y * s->pitch);
        for (int x = 0; x < side; ++x) {
            const double r = radius_at(x, y);
            const Uint32 a = r < 6.5 ? 255 : r < 7.5 ? static_cast<Uint32>((7.5 - r) * 255) : 0;
            row[x] = (half ? 128 : a) << 24 | (rng() & 0xffffff);
        }
    }
    return s;
}

bool set_up(Scene &scene)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "blit_bench: SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    scene.screen = SDL_SetVideoMode(width, height, 16, SDL_SWSURFACE);
    if (!scene.screen || scene.screen->format->Gmask != 0x07e0) {
        std::fprintf(stderr, "blit_bench: no 320x240 RGB565 screen: %s\n", SDL_GetError());
        return false;
    }
    std::mt19937 rng(2024);
    scene.full16 = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, 0xf800, 0x07e0, 0x001f, 0);
    scene.full8 = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 8, 0, 0, 0, 0);
    scene.full24 = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 24, 0xff0000, 0xff00, 0xff, 0);
    for (SDL_Surface *s : {scene.full16, scene.full8, scene.full24}) {
        auto *p = static_cast<Uint8 *>(s->pixels);
        for (int i = 0; i < s->pitch * s->h; ++i) {
            p[i] = static_cast<Uint8>(rng());
        }
    }
    SDL_Color colors[256];
    for (auto &c : colors) {
        c = {static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), 0};
    }
    SDL_SetColors(scene.full8, colors, 0, 256);
    scene.key = sprite16(rng, true);
    scene.keyrle = sprite16(rng, false);
    SDL_SetColorKey(scene.keyrle, SDL_SRCCOLORKEY | SDL_RLEACCEL, 0xf81f);
    scene.alpha = sprite16(rng, false);
    SDL_SetAlpha(scene.alpha, SDL_SRCALPHA, 100);
    scene.alphakey = sprite16(rng, true);
    SDL_SetAlpha(scene.alphakey, SDL_SRCALPHA, 100);
    scene.pixelalpha = sprite_argb(rng, false);
    scene.pixelalpha128 = sprite_argb(rng, true);
    scene.dot = SDL_CreateRGBSurface(SDL_SWSURFACE, 1, 1, 16, 0xf800, 0x07e0, 0x001f, 0);
    // an 8-bit screen of its own palette, and keyed 8-bit sprites of the full
    // picture's palette: SDL maps every index from one palette to the other
    scene.screen8 = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 8, 0, 0, 0, 0);
    for (auto &c : colors) {
        c = {static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), 0};
    }
    SDL_SetColors(scene.screen8, colors, 0, 256);
    scene.key8 = SDL_CreateRGBSurface(SDL_SWSURFACE, side, side, 8, 0, 0, 0, 0);
    SDL_SetColors(scene.key8, scene.full8->format->palette->colors, 0, 256);
    for (int y = 0; y < side; ++y) {
        Uint8 *row = static_cast<Uint8 *>(scene.key8->pixels) + y * scene.key8->pitch;
        for (int x = 0; x < side; ++x) {
            row[x] = radius_at(x, y) < 7.5 ? static_cast<Uint8>(1 + rng() % 255) : 0;
        }
    }
    SDL_SetColorKey(scene.key8, SDL_SRCCOLORKEY, 0);
    scene.frame.resize(width * height * 2);
    return true;
}

void keep(void *p)
{
    asm volatile("" : : "g"(p) : "memory");
}

using Blit = int (*)(SDL_Surface *, SDL_Rect *, SDL_Surface *, SDL_Rect *);

// The sprites' places, worked out once: the division would cost an ARM
// core more than the blit entry itself, and is no part of what is measured.
struct Places {
    SDL_Rect at[sprites];
    Places()
    {
        for (int i = 0; i < sprites; ++i) {
            at[i] = {static_cast<Sint16>(i * 37 % (width - side)), static_cast<Sint16>(i * 23 % (height - side)), 0,
                     0};
        }
    }
};

void draw_sprites(SDL_Surface *screen, SDL_Surface *sprite, Blit blit)
{
    static const Places places;
    for (const SDL_Rect &place : places.at) {
        SDL_Rect at = place;
        blit(sprite, nullptr, screen, &at);
    }
}

// Draws one frame of PATH.  SDL_OWN: SDL's own fill (SDL_core_FillRect), or
// SDL's own blit entry (SDL_core_UpperBlit) and the loop SDL_core_CalculateBlit
// chose.
void frame(Scene &scene, const std::string &path, Uint32 n, bool sdl_own)
{
    const Blit blit = sdl_own ? SDL_core_UpperBlit : SDL_UpperBlit;
    if (path == "fill") {
        (sdl_own ? SDL_core_FillRect : SDL_FillRect)(scene.screen, nullptr, 0x8410 + n);
    } else if (path == "copy") {
        blit(scene.full16, nullptr, scene.screen, nullptr);
    } else if (path == "palette") {
        blit(scene.full8, nullptr, scene.screen, nullptr);
    } else if (path == "convert24") {
        blit(scene.full24, nullptr, scene.screen, nullptr);
    } else if (path == "palette8") {
        blit(scene.full8, nullptr, scene.screen8, nullptr);
    } else if (path == "key8") {
        draw_sprites(scene.screen8, scene.key8, blit);
    } else if (path == "key") {
        draw_sprites(scene.screen, scene.key, blit);
    } else if (path == "keyrle") {
        draw_sprites(scene.screen, scene.keyrle, blit);
    } else if (path == "alpha") {
        draw_sprites(scene.screen, scene.alpha, blit);
    } else if (path == "alphakey") {
        draw_sprites(scene.screen, scene.alphakey, blit);
    } else if (path == "pixelalpha") {
        draw_sprites(scene.screen, scene.pixelalpha, blit);
    } else if (path == "pixelalpha128") {
        draw_sprites(scene.screen, scene.pixelalpha128, blit);
    } else if (path == "entry") {
        draw_sprites(scene.screen, scene.dot, blit);
    } else if (path == "harness") {
        draw_sprites(scene.screen, scene.dot, [](SDL_Surface *, SDL_Rect *, SDL_Surface *, SDL_Rect *r) {
            keep(r);
            return 0;
        });
    } else if (path == "memset") {
        std::memset(scene.screen->pixels, static_cast<int>(n), scene.frame.size());
    } else if (path == "memcpy") {
        std::memcpy(scene.screen->pixels, scene.frame.data(), scene.frame.size());
    }
    keep(scene.screen->pixels);
    keep(scene.screen8->pixels);
}

SDL_Surface *source_of(Scene &scene, const std::string &path)
{
    if (path == "copy") return scene.full16;
    if (path == "palette" || path == "palette8") return scene.full8;
    if (path == "key8") return scene.key8;
    if (path == "convert24") return scene.full24;
    if (path == "key") return scene.key;
    if (path == "keyrle") return scene.keyrle;
    if (path == "alpha") return scene.alpha;
    if (path == "alphakey") return scene.alphakey;
    if (path == "pixelalpha") return scene.pixelalpha;
    if (path == "pixelalpha128") return scene.pixelalpha128;
    if (path == "entry") return scene.dot;
    return nullptr;
}

// Maps PATH's source to the screen with a first blit, then chooses the loop
// again: SDL's own choice, or ours on top of it.
void prepare(Scene &scene, const std::string &path, bool sdl_own)
{
    if (SDL_Surface *s = source_of(scene, path)) {
        SDL_BlitSurface(s, nullptr, path == "palette8" || path == "key8" ? scene.screen8 : scene.screen, nullptr);
        (sdl_own ? SDL_core_CalculateBlit : SDL_CalculateBlit)(s);
    }
}

const char *const all_paths[] = {"fill",     "copy",       "entry",         "key",    "keyrle",
                                 "alpha",    "alphakey",   "pixelalpha",    "pixelalpha128",
                                 "palette",  "palette8",   "key8",          "convert24"};

int run(const std::string &path, int frames)
{
    Scene scene;
    if (!set_up(scene)) {
        return 1;
    }
    const bool known = path == "memset" || path == "memcpy" || path == "harness" ||
                       std::find_if(std::begin(all_paths), std::end(all_paths),
                                    [&](const char *p) { return path == p; }) != std::end(all_paths);
    if (!known) {
        std::fprintf(stderr, "blit_bench: unknown path %s\n", path.c_str());
        return 2;
    }
    // SDL_NOFASTBLIT: SDL's own entry and loops, as the time mode runs them
    const bool sdl_own = std::getenv("SDL_NOFASTBLIT") != nullptr;
    prepare(scene, path, sdl_own);
    for (int i = 0; i < frames; ++i) {
        frame(scene, path, static_cast<Uint32>(i), sdl_own);
    }
    SDL_Quit();
    return 0;
}

double time_frames(Scene &scene, const std::string &path, bool sdl_own, int frames)
{
    using Clock = std::chrono::steady_clock;
    prepare(scene, path, sdl_own);
    double best = 1e300;
    for (int round = 0; round < 5; ++round) {
        const auto start = Clock::now();
        for (int i = 0; i < frames; ++i) {
            frame(scene, path, static_cast<Uint32>(i), sdl_own);
        }
        const std::chrono::duration<double, std::micro> took = Clock::now() - start;
        best = std::min(best, took.count() / frames);
    }
    return best;
}

int time_all(int frames)
{
    Scene scene;
    if (!set_up(scene)) {
        return 1;
    }
    const double memset_us = time_frames(scene, "memset", false, frames);
    const double memcpy_us = time_frames(scene, "memcpy", false, frames);
    std::printf("blit paths on this PC, 320x240x16 frame, best of 5 rounds of %d frames\n", frames);
    std::printf("  memset of the frame %8.1f us, memcpy %8.1f us\n", memset_us, memcpy_us);
    std::printf("  %-11s %10s %10s %12s %12s %8s\n", "path", "ours us", "SDL us", "ours/bound", "SDL/bound",
                "SDL/ours");
    for (const char *path : all_paths) {
        const double bound = std::string(path) == "fill" ? memset_us : memcpy_us;
        const double ours = time_frames(scene, path, false, frames);
        const double sdl = time_frames(scene, path, true, frames);
        std::printf("  %-11s %10.1f %10.1f %12.2f %12.2f %8.2f\n", path, ours, sdl, ours / bound, sdl / bound,
                    sdl / ours);
    }
    std::printf("  (bound: memset for fill, memcpy for the others)\n");
    SDL_Quit();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc == 4) {
        return run(argv[2], std::atoi(argv[3]));
    }
    if (mode == "time") {
        return time_all(argc > 2 ? std::max(1, std::atoi(argv[2])) : 200);
    }
    std::fprintf(stderr, "usage: blit_bench run PATH FRAMES | blit_bench time [FRAMES]\n");
    return 2;
}
