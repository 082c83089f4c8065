/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* A program for the window's tests: an SDL 1.2 software screen showing one
 * still picture, flipped (SDL_Flip) every 20 ms, as a game redrawing the same
 * scene does.  Prints "ready" after the first flip; runs until interrupted. */
#include <stdio.h>

#include "SDL.h"

int main(void)
{
    SDL_Surface *screen;
    SDL_Event e;
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "flipper: %s\n", SDL_GetError());
        return 1;
    }
    screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    if (!screen) {
        fprintf(stderr, "flipper: %s\n", SDL_GetError());
        SDL_Quit();
        return 1;
    }
    SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 0, 80, 160));
    SDL_Flip(screen);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        while (SDL_PollEvent(&e))
            if (e.type == SDL_QUIT) {
                SDL_Quit();
                return 0;
            }
        SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 0, 80, 160));
        SDL_Flip(screen);
        SDL_Delay(20);
    }
}
