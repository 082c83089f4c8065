/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* bounce: a small game-style SDL 1.2 program for the console.
 *
 * A box bounces around the 320x240 screen; the pad's up, down, left and
 * right (SDL_console_buttons.h) push it, Ctrl+C on the console keyboard (or
 * SDL's quit) ends the game.  It runs for
 * the number of frames given on the command line (default 120, 0 = until
 * quit), prints what SDL gave it, and exits 0.  Plain C, built with nothing
 * but `sdl-config --cflags --libs`.
 */
#include <stdio.h>
#include <stdlib.h>

#include "SDL.h"
#include "SDL_console_buttons.h"

#define W 320
#define H 240
#define BOX 24

int main(int argc, char *argv[])
{
    long frames = argc > 1 ? strtol(argv[1], NULL, 10) : 120;
    SDL_Surface *screen;
    SDL_Joystick *pad;
    SDL_Rect box = {0, 0, BOX, BOX};
    int x = 10, y = 20, dx = 3, dy = 2;
    long frame = 0;
    int running = 1;

    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK) < 0) {
        fprintf(stderr, "bounce: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    screen = SDL_SetVideoMode(W, H, 16, SDL_SWSURFACE);
    if (screen == NULL) {
        fprintf(stderr, "bounce: no 320x240x16 mode: %s\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    pad = SDL_NumJoysticks() > 0 ? SDL_JoystickOpen(0) : NULL;
    printf("bounce: %dx%d, %d bits per pixel, pad: %s\n", screen->w, screen->h,
           screen->format->BitsPerPixel, pad ? SDL_JoystickName(0) : "none");

    while (running && (frames == 0 || frame < frames)) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) {
                running = 0;
            } else if (event.type == SDL_JOYBUTTONDOWN) {
                switch (event.jbutton.button) {
                case SDL_CONSOLE_BUTTON_UP: dy = -abs(dy); break;
                case SDL_CONSOLE_BUTTON_DOWN: dy = abs(dy); break;
                case SDL_CONSOLE_BUTTON_LEFT: dx = -abs(dx); break;
                case SDL_CONSOLE_BUTTON_RIGHT: dx = abs(dx); break;
                }
                printf("bounce: button %d\n", event.jbutton.button);
            }
        }
        x += dx;
        y += dy;
        if (x < 0 || x + BOX > W) { dx = -dx; x += 2 * dx; }
        if (y < 0 || y + BOX > H) { dy = -dy; y += 2 * dy; }

        SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 0, 0, 64));
        box.x = (Sint16)x;
        box.y = (Sint16)y;
        SDL_FillRect(screen, &box, SDL_MapRGB(screen->format, 255, 200, 0));
        SDL_Flip(screen);
        SDL_Delay(16);
        ++frame;
    }
    printf("bounce: %ld frames\n", frame);
    SDL_Quit();
    return 0;
}
