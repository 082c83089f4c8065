/* SPDX-License-Identifier: Zlib */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
/* A small SDL 1.2 program written the way most games are (<SDL/SDL.h>, the
 * add-ons and the libraries games link besides SDL), built against the
 * console SDK three ways (its environment-setup and make, its CMake
 * toolchain file, its pkg-config) and run on the simulated console: it
 * fills the screen with green (RGB565 0x07e0) and says which libraries it
 * linked. */
#include <SDL/SDL.h>
#include <SDL/SDL_image.h>
#include <SDL/SDL_mixer.h>
#include <png.h>
#include <stdio.h>
#include <vorbis/vorbisfile.h>
#include <zlib.h>

int main(int argc, char *argv[])
{
    const char *how = argc > 1 ? argv[1] : "?";
    if (SDL_Init(SDL_INIT_VIDEO) < 0) {
        fprintf(stderr, "small: SDL_Init failed: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Surface *screen = SDL_SetVideoMode(320, 240, 16, SDL_SWSURFACE);
    if (screen == NULL) {
        fprintf(stderr, "small: SDL_SetVideoMode failed: %s\n", SDL_GetError());
        SDL_Quit();
        return 2;
    }
    SDL_FillRect(screen, NULL, SDL_MapRGB(screen->format, 0, 255, 0));
    SDL_Flip(screen);
    const SDL_version *img = IMG_Linked_Version();
    const SDL_version *mix = Mix_Linked_Version();
    /* ov_clear(NULL) only checks its argument (0): it makes the program
     * really need libvorbisfile. */
    printf("small (%s): SDL_image %d.%d.%d, SDL_mixer %d.%d.%d, zlib %s, libpng %lu, vorbisfile %d\n", how,
           img->major, img->minor, img->patch, mix->major, mix->minor, mix->patch, zlibVersion(),
           (unsigned long)png_access_version_number(), ov_clear(NULL));
    SDL_Quit();
    printf("small: done\n");
    return 0;
}
