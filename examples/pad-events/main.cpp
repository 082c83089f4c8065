// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// pad-events: opens the console's button pad and prints every button press
// and release as SDL reports it, one line each with the button's name
// ("button 6 down (right)"), so a user sees which button a key or a script
// word drives.
//
//   pad-events [SECONDS]
//
// Runs until Ctrl+C on the console (or an interrupt or terminate signal), or
// for SECONDS when given.  Exit status: 0 when it ran, 1 when SDL or the pad
// could not be started, 2 for a bad argument.

#include <cstdio>
#include <cstdlib>

#include "SDL.h"
#include "SDL_console_buttons.h"

namespace {

constexpr Uint32 poll_interval_ms = 10;
constexpr Uint32 longest_run_s = 24 * 60 * 60;

// Reads a whole number of seconds from 1 to a day; 0 when it is not one.
Uint32 parse_seconds(const char *text)
{
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < 1 || value > static_cast<long>(longest_run_s)) {
        return 0;
    }
    return static_cast<Uint32>(value);
}

} // namespace

int main(int argc, char **argv)
{
    Uint32 run_ms = 0; // 0: until asked to stop
    if (argc > 2) {
        std::fprintf(stderr, "usage: %s [SECONDS]\n", argv[0]);
        return 2;
    }
    if (argc == 2) {
        const Uint32 seconds = parse_seconds(argv[1]);
        if (seconds == 0) {
            std::fprintf(stderr,
                         "pad-events: '%s' is not a number of seconds; give a whole number "
                         "from 1 to %u, or nothing to run until Ctrl+C\n",
                         argv[1], static_cast<unsigned>(longest_run_s));
            return 2;
        }
        run_ms = seconds * 1000;
    }
    // Each line shows up as soon as it is written, also through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // The video subsystem brings SDL's event queue and the console keyboard;
    // the video mode puts the terminal in the byte mode in which Ctrl+C
    // arrives as a key.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        std::fprintf(stderr, "pad-events: SDL did not start: %s\n", SDL_GetError());
        return 1;
    }
    if (SDL_SetVideoMode(320, 240, 16, 0) == nullptr) {
        std::fprintf(stderr, "pad-events: no video mode: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_Joystick *pad = SDL_JoystickOpen(0);
    if (pad == nullptr) {
        std::fprintf(stderr, "pad-events: the button pad did not open (%s); is the GPIO button "
                             "device there?\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    std::printf("%s: %d buttons; %s\n", SDL_JoystickName(0), SDL_JoystickNumButtons(pad),
                run_ms != 0 ? "watching" : "press Ctrl+C to stop");

    const Uint32 start = SDL_GetTicks();
    bool running = true;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            switch (event.type) {
            case SDL_JOYBUTTONDOWN:
            case SDL_JOYBUTTONUP: {
                const char *name = SDL_ConsoleButtonName(event.jbutton.button);
                std::printf("button %d %s (%s)\n", event.jbutton.button,
                            event.jbutton.state == SDL_PRESSED ? "down" : "up", name ? name : "unknown");
                break;
            }
            case SDL_QUIT:
                running = false;
                break;
            default:
                break;
            }
        }
        if (run_ms != 0 && SDL_GetTicks() - start >= run_ms) {
            running = false;
        }
        if (running) {
            SDL_Delay(poll_interval_ms);
        }
    }

    SDL_JoystickClose(pad);
    SDL_Quit();
    return 0;
}
