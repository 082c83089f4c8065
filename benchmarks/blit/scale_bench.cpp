// What the scaler of scaled modes (SDL_FBSCALE) costs a frame: a whole
// 640x480 screen, 16-bit RGB565 or 8-bit with a palette, scaled onto a
// 320x240 RGB565 display page (what one SDL_Flip of a scaled double-buffered
// game draws), beside a plain C loop that draws the same pixels.
//
//   scale_bench run PATH FRAMES   set up, then draw FRAMES frames of PATH:
//                                 scale16, scale8 (the scaler), plain16,
//                                 plain8 (the plain loop); for instruction
//                                 counts, the difference between FRAMES=N
//                                 and FRAMES=0, over N
//   scale_bench time [FRAMES]     time all four on this machine and print
//                                 the scaler beside the plain loop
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

constexpr int src_w = 640, src_h = 480, out_w = 320, out_h = 240;

struct Scene {
    SDL_Surface *s16 = nullptr, *s8 = nullptr;
    FB_Scaler scaler16{}, scaler8{};
    std::vector<Uint16> page = std::vector<Uint16>(out_w * out_h);
    Uint16 map8[256] = {};

    Scene()
    {
        std::mt19937 rng(60);
        s16 = SDL_CreateRGBSurface(SDL_SWSURFACE, src_w, src_h, 16, 0xF800, 0x07E0, 0x001F, 0);
        s8 = SDL_CreateRGBSurface(SDL_SWSURFACE, src_w, src_h, 8, 0, 0, 0, 0);
        for (SDL_Surface *s : {s16, s8}) {
            auto *p = static_cast<Uint8 *>(s->pixels);
            for (int i = 0; i < s->pitch * s->h; ++i) {
                p[i] = static_cast<Uint8>(rng());
            }
        }
        SDL_Color colors[256];
        for (int i = 0; i < 256; ++i) {
            colors[i] = {static_cast<Uint8>(rng()), static_cast<Uint8>(rng()),
                         static_cast<Uint8>(rng()), 0};
            map8[i] = static_cast<Uint16>(((colors[i].r >> 3) << 11) | ((colors[i].g >> 2) << 5) |
                                          (colors[i].b >> 3));
        }
        SDL_SetColors(s8, colors, 0, 256);
        const FB_ScaleFormat f16 = {2, 0xF800, 0x07E0, 0x001F};
        const FB_ScaleFormat f8 = {1, 0, 0, 0};
        if (FB_ScalerInit(&scaler16, src_w, src_h, &f16, out_w, out_h, &f16) < 0 ||
            FB_ScalerInit(&scaler8, src_w, src_h, &f8, out_w, out_h, &f16) < 0) {
            std::fprintf(stderr, "scale_bench: %s\n", SDL_GetError());
            std::exit(1);
        }
        scaler16.src = static_cast<const Uint8 *>(s16->pixels);
        scaler16.src_pitch = s16->pitch;
        scaler16.dst_pitch = out_w * 2;
        scaler8.src = static_cast<const Uint8 *>(s8->pixels);
        scaler8.src_pitch = s8->pitch;
        scaler8.dst_pitch = out_w * 2;
        FB_ScalerSetPalette(&scaler8, colors, 0, 256);
    }
    ~Scene()
    {
        FB_ScalerFree(&scaler16);
        FB_ScalerFree(&scaler8);
        SDL_FreeSurface(s16);
        SDL_FreeSurface(s8);
    }
};

// The plain loop: each of the four pixels taken apart, the channels summed
// and rounded, the pixel put together again.
inline Uint16 mean4(Uint16 a, Uint16 b, Uint16 c, Uint16 d)
{
    const unsigned r = ((a >> 11) + (b >> 11) + (c >> 11) + (d >> 11) + 2) / 4;
    const unsigned g = (((a >> 5) & 63) + ((b >> 5) & 63) + ((c >> 5) & 63) + ((d >> 5) & 63) + 2) / 4;
    const unsigned bl = ((a & 31) + (b & 31) + (c & 31) + (d & 31) + 2) / 4;
    return static_cast<Uint16>((r << 11) | (g << 5) | bl);
}

void plain16(Scene &sc)
{
    const auto *src = static_cast<const Uint8 *>(sc.s16->pixels);
    for (int y = 0; y < out_h; ++y) {
        const auto *l0 = reinterpret_cast<const Uint16 *>(src + 2 * y * sc.s16->pitch);
        const auto *l1 = reinterpret_cast<const Uint16 *>(src + (2 * y + 1) * sc.s16->pitch);
        Uint16 *out = sc.page.data() + y * out_w;
        for (int x = 0; x < out_w; ++x) {
            out[x] = mean4(l0[2 * x], l0[2 * x + 1], l1[2 * x], l1[2 * x + 1]);
        }
    }
}

void plain8(Scene &sc)
{
    const auto *src = static_cast<const Uint8 *>(sc.s8->pixels);
    for (int y = 0; y < out_h; ++y) {
        const Uint8 *l0 = src + 2 * y * sc.s8->pitch;
        const Uint8 *l1 = l0 + sc.s8->pitch;
        Uint16 *out = sc.page.data() + y * out_w;
        for (int x = 0; x < out_w; ++x) {
            out[x] = mean4(sc.map8[l0[2 * x]], sc.map8[l0[2 * x + 1]], sc.map8[l1[2 * x]],
                           sc.map8[l1[2 * x + 1]]);
        }
    }
}

void frame(Scene &sc, const std::string &path)
{
    SDL_Rect all = {0, 0, src_w, src_h};
    auto *page = reinterpret_cast<Uint8 *>(sc.page.data());
    if (path == "scale16") {
        FB_ScaleRect(&sc.scaler16, page, &all);
    } else if (path == "scale8") {
        FB_ScaleRect(&sc.scaler8, page, &all);
    } else if (path == "plain16") {
        plain16(sc);
    } else {
        plain8(sc);
    }
}

bool known(const std::string &path)
{
    return path == "scale16" || path == "scale8" || path == "plain16" || path == "plain8";
}

double time_frames(Scene &sc, const std::string &path, int frames)
{
    frame(sc, path); // warm
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) {
        frame(sc, path);
    }
    const auto t1 = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(t1 - t0).count() / frames;
}

} // namespace

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "run" && argc == 4 && known(argv[2])) {
        Scene sc;
        const int frames = std::atoi(argv[3]);
        for (int i = 0; i < frames; ++i) {
            frame(sc, argv[2]);
        }
        return sc.page[0] == 0xFFFF && sc.page[1] == 0x1234 ? 3 : 0; // keeps the work
    }
    if (mode == "time") {
        const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
        Scene sc;
        std::printf("[scale] 640x480 onto 320x240x16, microseconds a frame (%d frames), this machine\n",
                    frames);
        std::printf("[scale]   %-8s %10s %10s %12s %s\n", "screen", "scaler", "plain C", "plain/scaler",
                    "target");
        for (const char *depth : {"16", "8"}) {
            // The better of three rounds each, so a busy moment counts less.
            double ours = 1e30, plain = 1e30;
            for (int round = 0; round < 3; ++round) {
                ours = std::min(ours, time_frames(sc, std::string("scale") + depth, frames));
                plain = std::min(plain, time_frames(sc, std::string("plain") + depth, frames));
            }
            std::printf("[scale]   %-8s %10.1f %10.1f %12.2f %s\n", (std::string(depth) + "-bit").c_str(),
                        ours, plain, plain / ours, ">= 1.00 (never slower)");
        }
        return 0;
    }
    std::fprintf(stderr, "usage: scale_bench run scale16|scale8|plain16|plain8 FRAMES | scale_bench time [FRAMES]\n");
    return 2;
}
