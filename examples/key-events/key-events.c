/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* key-events: a program that reads only the keyboard, as most SDL games do.
 * It prints every key press and release as SDL reports it, one line each:
 *
 *   down left ctrl mod 0x0000 held 1
 *   up left ctrl mod 0x0040 held 0
 *
 * with the key's name, the event's modifiers and whether SDL's key state
 * (SDL_GetKeyState) marks the key pressed when the event is taken.  On the
 * console, SDL_GPIO_KEYMAP makes the pad's buttons keys for it:
 *
 *   SDL_GPIO_KEYMAP="0=up,4=down,8=return,12=left ctrl" key-events 10
 *
 *   key-events [SECONDS]
 *
 * Runs until Ctrl+C on the console (or an interrupt or terminate signal), or
 * for SECONDS when given.  Exit status: 0 when it ran, 1 when SDL could not
 * start, 2 for a bad argument.
 */
#include <stdio.h>
#include <stdlib.h>

#include "SDL.h"

int main(int argc, char *argv[])
{
    Uint32 run_ms = 0, start;
    int running = 1;

    if (argc > 2) {
        fprintf(stderr, "usage: %s [SECONDS]\n", argv[0]);
        return 2;
    }
    if (argc == 2) {
        char *end;
        long seconds = strtol(argv[1], &end, 10);
        if (*argv[1] == '\0' || *end != '\0' || seconds < 1 || seconds > 86400) {
            fprintf(stderr, "key-events: '%s' is not a number of seconds from 1 to 86400\n",
                    argv[1]);
            return 2;
        }
        run_ms = (Uint32)seconds * 1000;
    }
    setvbuf(stdout, NULL, _IOLBF, 0);

    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "key-events: SDL did not start: %s\n", SDL_GetError());
        return 1;
    }
    if (SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE) == NULL) {
        fprintf(stderr, "key-events: no video mode: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    printf("key-events: %s\n", run_ms ? "watching" : "press Ctrl+C to stop");

    start = SDL_GetTicks();
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) {
                printf("%s %s mod 0x%04x held %d\n", event.type == SDL_KEYDOWN ? "down" : "up",
                       SDL_GetKeyName(event.key.keysym.sym), (unsigned)event.key.keysym.mod,
                       SDL_GetKeyState(NULL)[event.key.keysym.sym]);
            } else if (event.type == SDL_QUIT) {
                running = 0;
            }
        }
        if (run_ms != 0 && SDL_GetTicks() - start >= run_ms) {
            running = 0;
        }
        if (running) {
            SDL_Delay(10);
        }
    }
    SDL_Quit();
    return 0;
}
