/* The small formats: BMP (SDL's own reader), PNM (P2, P3, P5, P6) and
   uncompressed or run-length TGA. */
#include <ctype.h>
#include <string.h>

#include "SDL_image.h"
#include "IMG_internal.h"

/* ---- BMP ------------------------------------------------------------------- */
int IMG_isBMP(SDL_RWops *src) {
  char magic[2];
  return IMG_PeekBytes(src, magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

/* The 0 keeps SDL from closing the stream, which IMG_LoadTyped_RW still uses and closes itself if
   asked. */
SDL_Surface *IMG_LoadBMP_RW(SDL_RWops *src) { return src ? SDL_LoadBMP_RW(src, 0) : NULL; }

/* ---- PNM ------------------------------------------------------------------- */
int IMG_isPNM(SDL_RWops *src) {
  /* The bitmap kinds P1 and P4 are not accepted. */
  char magic[2];
  return IMG_PeekBytes(src, magic, 2) && magic[0] == 'P' &&
         (magic[1] == '2' || magic[1] == '3' || magic[1] == '5' || magic[1] == '6');
}

/* Reads one decimal header number, skipping white space and comments;
   -1 on anything else. */
static int pnm_number(SDL_RWops *src) {
  char c;
  do {
    if (SDL_RWread(src, &c, 1, 1) != 1) return -1;
    /* The line end that stops a comment is itself white space, so the outer loop goes on to the
       next character. */
    if (c == '#') {
      do {
        if (SDL_RWread(src, &c, 1, 1) != 1) return -1;
      } while (c != '\n' && c != '\r');
    }
  } while (isspace((unsigned char)c));
  if (!isdigit((unsigned char)c)) return -1;
  long value = 0;
  /* The character after the number is consumed too. In P5 and P6 files that is the single white
     space before the samples, so binary data starts right at the stream's position. */
  while (isdigit((unsigned char)c)) {
    value = value * 10 + (c - '0');
    /* Stops long digit strings before value can overflow. */
    if (value > 1000000) return -1;
    if (SDL_RWread(src, &c, 1, 1) != 1) break; /* the last number may end the file */
  }
  return (int)value;
}

SDL_Surface *IMG_LoadPNM_RW(SDL_RWops *src) {
  /* Also catches a NULL stream, for which IMG_PeekBytes returns 0. The peek restores the position,
     so the two magic bytes are read again below. */
  if (!IMG_isPNM(src)) {
    IMG_SetError("Not a PNM image");
    return NULL;
  }
  char magic[2];
  SDL_RWread(src, magic, 1, 2);
  const int color = magic[1] == '3' || magic[1] == '6';
  const int ascii = magic[1] == '2' || magic[1] == '3';
  /* The declarators are evaluated from left to right, which matches the order in the file. A
     failed number is -1 and is caught by the test below. */
  const int w = pnm_number(src), h = pnm_number(src), maxval = pnm_number(src);
  if (w <= 0 || h <= 0 || maxval <= 0 || maxval > 255) {
    IMG_SetError("PNM: bad header (only 8-bit samples are read)");
    return NULL;
  }
  SDL_Surface *surface = color ? IMG_NewRGB(w, h, 0) : IMG_NewIndexed(w, h);
  if (!surface) return NULL;
  if (!color) {
    SDL_Color grey[256];
    for (int i = 0; i < 256; i++) grey[i].r = grey[i].g = grey[i].b = (Uint8)i;
    SDL_SetColors(surface, grey, 0, 256);
  }
  /* Counts samples without the padding that pitch may add, so rows are read one at a time. */
  const int row_bytes = w * (color ? 3 : 1);
  for (int y = 0; y < h; y++) {
    Uint8 *row = (Uint8 *)surface->pixels + y * surface->pitch;
    if (!ascii) {
      if (SDL_RWread(src, row, 1, row_bytes) != row_bytes) goto truncated;
    } else {
      for (int x = 0; x < row_bytes; x++) {
        const int v = pnm_number(src);
        if (v < 0) goto truncated;
        row[x] = (Uint8)(v > maxval ? maxval : v);
      }
    }
    /* Stretches samples to the full byte range: with maxval 15, a 7 becomes 7 * 255 / 15 = 119. */
    if (maxval != 255) {
      for (int x = 0; x < row_bytes; x++) row[x] = (Uint8)(row[x] * 255 / maxval);
    }
  }
  return surface;
truncated:
  SDL_FreeSurface(surface);
  IMG_SetError("PNM: the file ends early");
  return NULL;
}

/* ---- TGA ------------------------------------------------------------------- */
SDL_Surface *IMG_LoadTGA_RW(SDL_RWops *src) {
  if (!src) return NULL;
  Uint8 hdr[18];
  if (SDL_RWread(src, hdr, 1, 18) != 18) {
    IMG_SetError("TGA: the file ends early");
    return NULL;
  }
  const int idlen = hdr[0], maptype = hdr[1], type = hdr[2];
  /* Sizes are stored low byte first: 0x80, 0x02 is 640. */
  const int w = hdr[12] | hdr[13] << 8, h = hdr[14] | hdr[15] << 8;
  /* Bit 0x20 means that the first stored row is the top one; otherwise rows run from the bottom
     up. */
  const int bpp = hdr[16], top_down = hdr[17] & 0x20;
  const int rle = type == 10 || type == 11;
  const int grey = type == 3 || type == 11;
  /* Types 2 and 3 are plain colour and grey, 10 and 11 their run-length forms. Files with a colour
     map are refused, so pixel data follows directly after the ID field skipped below. */
  if (maptype != 0 || !(type == 2 || type == 3 || type == 10 || type == 11) ||
      (grey && bpp != 8) || (!grey && bpp != 24 && bpp != 32)) {
    IMG_SetError("TGA: only uncompressed or run-length true-colour and grey images are read");
    return NULL;
  }
  SDL_RWseek(src, idlen, RW_SEEK_CUR);
  const int bytes = bpp / 8;
  SDL_Surface *surface = grey ? IMG_NewIndexed(w, h) : IMG_NewRGB(w, h, bpp == 32);
  /* Zero or oversized sides end here, with the error set by the helper. */
  if (!surface) return NULL;
  if (grey) {
    SDL_Color ramp[256];
    for (int i = 0; i < 256; i++) ramp[i].r = ramp[i].g = ramp[i].b = (Uint8)i;
    SDL_SetColors(surface, ramp, 0, 256);
  }
  Uint8 pixel[4] = {0, 0, 0, 0};
  /* Pixels still owed by the current packet. Both live outside the row loop, so a packet may
     continue into the next row. */
  int run = 0, literal = 0;
  for (int y = 0; y < h; y++) {
    /* With h = 4 and bottom-up order, the first stored row goes to row 3. */
    Uint8 *row = (Uint8 *)surface->pixels + (top_down ? y : h - 1 - y) * surface->pitch;
    for (int x = 0; x < w; x++) {
      /* Without run-length coding literal stays 0 and a pixel is read for each position. */
      if (!rle || literal > 0) {
        if (SDL_RWread(src, pixel, 1, bytes) != bytes) goto truncated;
        if (literal > 0) literal--;
      } else if (run > 0) {
        /* Repeats the value still held in pixel. */
        run--;
      } else {
        Uint8 packet;
        if (SDL_RWread(src, &packet, 1, 1) != 1 || SDL_RWread(src, pixel, 1, bytes) != bytes)
          goto truncated;
        /* The low seven bits hold the count minus one, and the packet's first pixel is used right
           now. So 0x83 sets run = 3 for four equal pixels, and 0x02 sets literal = 2 for three
           separate ones. */
        if (packet & 0x80) run = packet & 0x7F;
        else literal = packet & 0x7F;
      }
      /* TGA stores B, G, R(, A); the surface wants R, G, B(, A). */
      Uint8 *out = row + x * bytes;
      if (grey) {
        out[0] = pixel[0];
      } else {
        out[0] = pixel[2];
        out[1] = pixel[1];
        out[2] = pixel[0];
        if (bytes == 4) out[3] = pixel[3];
      }
    }
  }
  return surface;
/* A partly decoded image is dropped, not returned. */
truncated:
  SDL_FreeSurface(surface);
  IMG_SetError("TGA: the file ends early");
  return NULL;
}
