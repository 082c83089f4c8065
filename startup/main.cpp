// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's start-up test: brings the display, the audio layer and the
// button pad up through SDL, paints the whole screen with one pixel value,
// holds the picture for a second and shuts SDL down.
//
// Exit status: 0 when the sequence ran to its end (also without a pad),
// 1 when SDL could not start, 2 when the video mode was refused.

#include <cstdio>

#include "SDL.h"

SDL_Surface *screen;
SDL_Joystick *joystick;

namespace {

constexpr Uint32 subsystems = SDL_INIT_VIDEO | SDL_INIT_AUDIO | SDL_INIT_JOYSTICK;
static_assert(subsystems == 0x230);

constexpr int screen_width = 320;
constexpr int screen_height = 240;
constexpr int screen_depth = 16;

// SDL clips the rectangle it is given in place, so the fill gets a copy.
constexpr SDL_Rect whole_screen = {0, 0, screen_width, screen_height};

// A raw pixel value, not mapped through the surface's format: a 16-bit
// screen receives its low 16 bits, 0xAA00.
constexpr Uint32 fill_value = 0x55AA00;

constexpr Uint32 hold_ms = 1000;

} // namespace

int main(int, char **)
{
    std::puts("PROGRAM STARTED");

    if (SDL_Init(subsystems) < 0) {
        std::puts("SDL_INIT_FAILED");
        return 1;
    }

    SDL_ShowCursor(SDL_DISABLE);

    screen = SDL_SetVideoMode(screen_width, screen_height, screen_depth, 0);
    if (screen == nullptr) {
        std::puts("SDL_SET_VIDEO_FAILED");
        return 2;
    }

    joystick = SDL_JoystickOpen(0);
    if (joystick == nullptr) {
        std::puts("SDL_JOYSTICK_FAILED");
    }

    SDL_Rect rectangle = whole_screen;
    SDL_FillRect(screen, &rectangle, fill_value);
    SDL_Flip(screen);

    SDL_Delay(hold_ms);

    SDL_Quit();
    return 0;
}
