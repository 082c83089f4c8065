// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// What the scaler of scaled modes (SDL_FBSCALE) costs a frame: a whole
// screen of each size and depth games ask for, scaled onto a 320x240 display
// page (what one SDL_Flip of a scaled double-buffered game draws), beside a
// plain C loop that draws the same pixels: the area-weighted mean written
// directly, each display pixel summed over its box with each screen pixel
// taken apart as it is met.
//
//   scale_bench classes               the classes, one a line: name, screen,
//                                     display
//   scale_bench run WHICH CLASS FRAMES
//                                     set up, then draw FRAMES frames of
//                                     CLASS with WHICH: ours (the scaler)
//                                     or plain (the plain loop); for
//                                     instruction counts, the difference
//                                     between FRAMES=N and FRAMES=0, over N
//   scale_bench time [FRAMES]         time both for every class on this
//                                     machine and print them side by side
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "SDL.h"
#include "SDL_fbscale.h"

namespace {

struct Class {
    const char *name;
    int w, h, bpp;
    int display_bytes; // 2: RGB565, 4: XRGB8888
};

// The twelve sizes and depths games ask for most, then the others, which
// take the general loops.
constexpr Class classes[] = {
    {"640x480x16", 640, 480, 16, 2},   {"640x480x8", 640, 480, 8, 2},
    {"640x480x32", 640, 480, 32, 2},   {"800x600x16", 800, 600, 16, 2},
    {"800x600x8", 800, 600, 8, 2},     {"800x600x32", 800, 600, 32, 2},
    {"1024x768x16", 1024, 768, 16, 2}, {"1024x768x8", 1024, 768, 8, 2},
    {"1024x768x32", 1024, 768, 32, 2}, {"512x384x16", 512, 384, 16, 2},
    {"512x384x8", 512, 384, 8, 2},     {"512x384x32", 512, 384, 32, 2},
    {"640x400x16", 640, 400, 16, 2},   {"720x576x16", 720, 576, 16, 2},
    {"648x488x16", 648, 488, 16, 2},   {"520x670x16", 520, 670, 16, 2},
    {"606x452x32", 606, 452, 32, 2},   {"800x600x15", 800, 600, 15, 2},
    {"800x600x24", 800, 600, 24, 2},   {"480x640x16", 480, 640, 16, 2},
    {"480x624x16", 480, 624, 16, 2},   {"640x480x16@32", 640, 480, 16, 4},
};

constexpr int disp_w = 320, disp_h = 240;

const Class *find_class(const std::string &name)
{
    for (const Class &c : classes) {
        if (name == c.name) {
            return &c;
        }
    }
    return nullptr;
}

FB_ScaleFormat format_of(int bpp)
{
    switch (bpp) {
    case 8:
        return {1, 0, 0, 0};
    case 15:
        return {2, 0x7C00, 0x03E0, 0x001F};
    case 16:
        return {2, 0xF800, 0x07E0, 0x001F};
    case 24:
        return {3, 0x00FF0000, 0x0000FF00, 0x000000FF};
    default:
        return {4, 0x00FF0000, 0x0000FF00, 0x000000FF};
    }
}

struct Scene {
    const Class &c;
    std::vector<Uint8> screen;
    int pitch;
    FB_Scaler scaler{};
    std::vector<Uint8> page;
    SDL_Color colors[256] = {};

    explicit Scene(const Class &cls)
        : c(cls), pitch((cls.w * ((cls.bpp + 7) / 8) + 3) & ~3),
          page(static_cast<size_t>(disp_w) * disp_h * cls.display_bytes)
    {
        std::mt19937 rng(60);
        screen.resize(static_cast<size_t>(pitch) * c.h);
        for (Uint8 &b : screen) {
            b = static_cast<Uint8>(rng());
        }
        for (SDL_Color &col : colors) {
            col = {static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), static_cast<Uint8>(rng()), 0};
        }
        const FB_ScaleFormat src = format_of(c.bpp);
        const FB_ScaleFormat dst = c.display_bytes == 2
                                       ? FB_ScaleFormat{2, 0xF800, 0x07E0, 0x001F}
                                       : FB_ScaleFormat{4, 0x00FF0000, 0x0000FF00, 0x000000FF};
        if (FB_ScalerInit(&scaler, c.w, c.h, &src, disp_w, disp_h, &dst) < 0) {
            std::fprintf(stderr, "scale_bench: %s\n", SDL_GetError());
            std::exit(1);
        }
        scaler.src = screen.data();
        scaler.src_pitch = pitch;
        scaler.dst_pitch = disp_w * c.display_bytes;
        if (c.bpp == 8) {
            FB_ScalerSetPalette(&scaler, colors, 0, 256);
        }
    }
    ~Scene() { FB_ScalerFree(&scaler); }
    Scene(const Scene &) = delete;
    Scene &operator=(const Scene &) = delete;
};

// The plain loop: the weighted mean written directly from the scaler's taps,
// every screen pixel of a display pixel's box loaded and taken apart where
// it is met.
void plain(Scene &sc)
{
    const FB_Scaler &s = sc.scaler;
    const int bytes = s.src_format.bytes;
    const int dst_bytes = s.dst_format.bytes;
    for (int oy = 0; oy < s.out_h; ++oy) {
        const FB_ScaleTaps &rt = s.rows[oy];
        for (int ox = 0; ox < s.out_w; ++ox) {
            const FB_ScaleTaps &ct = s.cols[ox];
            Uint32 sum[3] = {32768, 32768, 32768};
            for (int ky = 0; ky < rt.count; ++ky) {
                const Uint32 wy = s.weights[rt.weight_at + ky];
                const Uint8 *line = s.src + static_cast<long>(rt.first + ky) * s.src_pitch;
                for (int kx = 0; kx < ct.count; ++kx) {
                    const Uint32 w = wy * s.weights[ct.weight_at + kx];
                    const Uint8 *p = line + static_cast<long>(ct.first + kx) * bytes;
                    Uint32 ch[3];
                    if (bytes == 1) {
                        ch[0] = s.pal_rgb[*p][0];
                        ch[1] = s.pal_rgb[*p][1];
                        ch[2] = s.pal_rgb[*p][2];
                    } else {
                        Uint32 v = 0;
                        std::memcpy(&v, p, static_cast<size_t>(bytes));
                        const Uint32 masks[3] = {s.src_format.rmask, s.src_format.gmask,
                                                 s.src_format.bmask};
                        const int shifts[3] = {s.src_rshift, s.src_gshift, s.src_bshift};
                        const int *widths[3] = {s.rshift, s.gshift, s.bshift};
                        for (int k = 0; k < 3; ++k) {
                            ch[k] = (((v & masks[k]) >> shifts[k]) >> widths[k][0]) << widths[k][1];
                        }
                    }
                    for (int k = 0; k < 3; ++k) {
                        sum[k] += w * ch[k];
                    }
                }
            }
            const Uint32 v = ((sum[0] >> 16) << s.dst_rshift) | ((sum[1] >> 16) << s.dst_gshift) |
                             ((sum[2] >> 16) << s.dst_bshift);
            std::memcpy(&sc.page[static_cast<size_t>(s.out_y + oy) * s.dst_pitch +
                                 static_cast<size_t>(s.out_x + ox) * dst_bytes],
                        &v, static_cast<size_t>(dst_bytes));
        }
    }
}

void frame(Scene &sc, bool ours)
{
    if (ours) {
        SDL_Rect all = {0, 0, static_cast<Uint16>(sc.c.w), static_cast<Uint16>(sc.c.h)};
        FB_ScaleRect(&sc.scaler, sc.page.data(), &all);
    } else {
        plain(sc);
    }
}

double time_frames(Scene &sc, bool ours, int frames)
{
    frame(sc, ours); // warm
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        frame(sc, ours);
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "classes") {
        for (const Class &c : classes) {
            const FB_ScaleFormat src = format_of(c.bpp);
            const FB_ScaleFormat dst = c.display_bytes == 2
                                           ? FB_ScaleFormat{2, 0xF800, 0x07E0, 0x001F}
                                           : FB_ScaleFormat{4, 0x00FF0000, 0x0000FF00, 0x000000FF};
            FB_Scaler s{};
            if (FB_ScalerInit(&s, c.w, c.h, &src, disp_w, disp_h, &dst) < 0) {
                return 1;
            }
            std::printf("%s %d %d\n", c.name, s.out_w * s.out_h, 8 * c.display_bytes);
            FB_ScalerFree(&s);
        }
        return 0;
    }
    if (mode == "run" && argc == 5) {
        const std::string which = argv[2];
        const Class *c = find_class(argv[3]);
        if (c == nullptr || (which != "ours" && which != "plain")) {
            std::fprintf(stderr, "scale_bench: unknown path %s or class %s\n", argv[2], argv[3]);
            return 2;
        }
        Scene sc(*c);
        const int frames = std::atoi(argv[4]);
        for (int i = 0; i < frames; ++i) {
            frame(sc, which == "ours");
        }
        return sc.page[0] == 0xFF && sc.page[1] == 0x12 ? 3 : 0; // keeps the work
    }
    if (mode == "time") {
        const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
        std::printf("[scale] a whole screen onto the 320x240 display, microseconds a frame (%d frames), "
                    "this machine\n",
                    frames);
        std::printf("[scale]   %-14s %10s %10s %12s %s\n", "screen", "scaler", "plain C", "plain/scaler",
                    "target");
        for (const Class &c : classes) {
            Scene sc(c);
            // The better of three rounds each, so a busy moment counts less.
            double ours = 1e30, slow = 1e30;
            for (int round = 0; round < 3; ++round) {
                ours = std::min(ours, time_frames(sc, true, frames));
                slow = std::min(slow, time_frames(sc, false, frames));
            }
            const double ratio = slow / ours;
            std::printf("[scale]   %-14s %10.1f %10.1f %12.2f %s\n", c.name, ours, slow, ratio,
                        ratio >= 1.0 ? ">= 1.00 (never slower)" : ">= 1.00 (never slower): not reached");
        }
        return 0;
    }
    std::fprintf(stderr, "usage: scale_bench classes | scale_bench run ours|plain CLASS FRAMES | "
                         "scale_bench time [FRAMES]\n");
    return 2;
}
