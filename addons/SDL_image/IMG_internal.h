/* What the image loaders share. */
#ifndef IMG_INTERNAL_H
#define IMG_INTERNAL_H

#include "SDL.h"

/* No side longer than this is accepted: it bounds what a hostile file can
   make the loader allocate (16384 x 16384 x 4 bytes = 1 GiB at most). */
#define IMG_MAX_SIDE 16384

/* Reads N bytes and puts the stream back; 1 when all N were there. */
int IMG_PeekBytes(SDL_RWops *src, void *buf, int n);
/* 24-bit RGB or 32-bit RGBA surface, bytes in R, G, B, A order. */
SDL_Surface *IMG_NewRGB(int w, int h, int alpha);
SDL_Surface *IMG_NewIndexed(int w, int h);

#endif
