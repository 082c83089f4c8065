// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What presenting a frame costs on the console's framebuffer, measured on
// the simulated console and printed side by side with what the same work
// costs elsewhere in one run:
//
//   fbcon     SDL_FillRect of the whole 320x240x16 software screen + SDL_Flip
//   (a)       the same fill + a blit between two plain 16-bit memory surfaces
//             (SDL's own cost for the same work, without the driver)
//   (b)       memset + memcpy of one 153600-byte frame (the memory bound)
//   (c)       the double-buffered hardware screen: fill + SDL_Flip (a pan)
//
// Each variant runs in several rounds, interleaved; the best round counts.
// Usage: fbcon_present_bench [FRAMES_PER_ROUND] [ROUNDS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SDL.h"
#include "consolesim/testapi.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int width = 320;
constexpr int height = 240;
constexpr size_t frame_bytes = width * height * 2;

struct Variant {
    const char *name;
    std::function<void(Uint32)> frame;
    double best_us = 1e300;
};

void keep(void *p)
{
    asm volatile("" : : "g"(p) : "memory");
}

void measure(std::vector<Variant *> variants, int frames, int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        for (Variant *v : variants) {
            const auto start = Clock::now();
            for (int i = 0; i < frames; ++i) {
                v->frame(static_cast<Uint32>(i * 0x0841));
            }
            const std::chrono::duration<double, std::micro> took = Clock::now() - start;
            v->best_us = std::min(v->best_us, took.count() / frames);
        }
    }
}

int bench(int frames, int rounds)
{
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    // As the start-up test does: SDL's software cursor is SDL's cost, not the driver's.
    SDL_ShowCursor(SDL_DISABLE);
    SDL_Surface *screen = SDL_SetVideoMode(width, height, 16, 0);
    if (screen == nullptr) {
        std::fprintf(stderr, "SDL_SetVideoMode: %s\n", SDL_GetError());
        return 1;
    }
    const SDL_PixelFormat *f = screen->format;
    SDL_Surface *src =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, f->Rmask, f->Gmask, f->Bmask, 0);
    SDL_Surface *dst =
        SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 16, f->Rmask, f->Gmask, f->Bmask, 0);
    std::vector<unsigned char> buf_a(frame_bytes), buf_b(frame_bytes);

    Variant fbcon{"fbcon: fill + SDL_Flip of the software screen", [&](Uint32 c) {
                      SDL_FillRect(screen, nullptr, c);
                      SDL_Flip(screen);
                  }};
    Variant sdl{"(a) fill + blit between two memory surfaces", [&](Uint32 c) {
                    SDL_FillRect(src, nullptr, c);
                    SDL_BlitSurface(src, nullptr, dst, nullptr);
                }};
    Variant memory{"(b) memset + memcpy of one frame", [&](Uint32 c) {
                       std::memset(buf_a.data(), static_cast<int>(c & 0xFF), frame_bytes);
                       keep(buf_a.data());
                       std::memcpy(buf_b.data(), buf_a.data(), frame_bytes);
                       keep(buf_b.data());
                   }};
    measure({&fbcon, &sdl, &memory}, frames, rounds);

    SDL_Surface *flipping = SDL_SetVideoMode(width, height, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (flipping == nullptr || (flipping->flags & SDL_DOUBLEBUF) == 0) {
        std::fprintf(stderr, "no double-buffered screen: %s\n", SDL_GetError());
        return 1;
    }
    Variant hardware{"(c) fill + SDL_Flip (pan) of the double-buffered screen", [&](Uint32 c) {
                         SDL_FillRect(flipping, nullptr, c);
                         SDL_Flip(flipping);
                     }};
    measure({&hardware}, frames, rounds);
    SDL_FreeSurface(src);
    SDL_FreeSurface(dst);
    SDL_Quit();

    std::printf("Presenting one 320x240x16 frame, best of %d rounds of %d frames:\n", rounds,
                frames);
    for (const Variant *v : {&fbcon, &sdl, &memory, &hardware}) {
        std::printf("  %-58s %8.2f us\n", v->name, v->best_us);
    }
    const double driver_ratio = fbcon.best_us / sdl.best_us;
    std::printf("  fbcon / (a)  %.3f  (target: at most 1.05; the driver's lock, update and pan "
                "%s)\n",
                driver_ratio, driver_ratio <= 1.05 ? "add under 5%" : "ADD MORE THAN 5%");
    std::printf("  (a) / (b)    %.3f  (SDL's own fill and blit against the memory bound)\n",
                sdl.best_us / memory.best_us);
    std::printf("  (c) / (a)    %.3f  (c) / (b)  %.3f\n", hardware.best_us / sdl.best_us,
                hardware.best_us / memory.best_us);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int frames = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 15;
    if (frames <= 0 || rounds <= 0) {
        std::fprintf(stderr, "usage: %s [FRAMES_PER_ROUND > 0] [ROUNDS > 0]\n", argv[0]);
        return 2;
    }
    consolesim::Session sim("console");
    // The driver needs a controlling terminal: SDL runs in a child that has one.
    return consolesim::run_in_child([&] {
        consolesim::Pty pty = consolesim::attach_pty();
        const int status = bench(frames, rounds);
        std::fflush(stdout);
        return status;
    });
}
