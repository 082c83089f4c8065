/* PNG through libpng.  Paletted images stay 8-bit with their palette (one
   fully transparent entry becomes the colour key); everything else becomes
   24-bit RGB or, with any transparency, 32-bit RGBA. */
#include <png.h>
#include <setjmp.h>
#include <stdlib.h>
#include <string.h>

#include "SDL_image.h"
#include "IMG_internal.h"

/* Recognises a PNG by its signature and decodes it from an SDL stream through libpng. The loader
   reads the header, chooses libpng's transformations from depth, colour type and transparency, and
   creates the surface that fits the transformed rows. Rows are then decoded straight into the
   surface's pixels. Errors from libpng, the stream or allocation jump back to one place, which
   frees what exists so far. */
int IMG_isPNG(SDL_RWops *src) {
  unsigned char magic[8];
  return IMG_PeekBytes(src, magic, 8) && png_sig_cmp(magic, 0, 8) == 0;
}

/* png_error does not return, so a short read ends the load here. */
static void read_rw(png_structp png, png_bytep data, png_size_t n) {
  SDL_RWops *src = (SDL_RWops *)png_get_io_ptr(png);
  if (SDL_RWread(src, data, 1, (int)n) != (int)n) png_error(png, "the file ends early");
}

static void on_error(png_structp png, png_const_charp message) {
  IMG_SetError("PNG: %s", message);
  png_longjmp(png, 1);
}

static void on_warning(png_structp png, png_const_charp message) {
  (void)png;
  (void)message;
}

SDL_Surface *IMG_LoadPNG_RW(SDL_RWops *src) {
  if (!src) return NULL;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, NULL, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : NULL;
  /* info stays NULL when png could not be created, so one test covers both failures. */
  if (!info) {
    png_destroy_read_struct(&png, NULL, NULL);
    IMG_SetError("PNG: out of memory");
    return NULL;
  }
  /* Both pointers change after setjmp and are read after a jump, hence volatile; free accepts rows
     while it is still NULL. */
  SDL_Surface *volatile surface = NULL;
  png_bytep *volatile rows = NULL;
  if (setjmp(png_jmpbuf(png))) {
    free(rows);
    if (surface) SDL_FreeSurface(surface);
    png_destroy_read_struct(&png, &info, NULL);
    return NULL;
  }
  png_set_read_fn(png, src, read_rw);
  /* Makes libpng refuse larger sides while reading the header, before memory is requested for
     pixels. */
  png_set_user_limits(png, IMG_MAX_SIDE, IMG_MAX_SIDE);
  png_read_info(png, info);

  png_uint_32 w, h;
  int depth, type;
  png_get_IHDR(png, info, &w, &h, &depth, &type, NULL, NULL, NULL);
  if (depth == 16) png_set_strip_16(png);
  /* Puts one pixel in each byte, as an 8-bit surface needs. */
  if (depth < 8) png_set_packing(png);

  /* Transparency: a paletted image with exactly one see-through entry (and
     the rest opaque) keeps its palette with a colour key. */
  int key = -1;
  png_bytep trans = NULL;
  int ntrans = 0;
  png_color_16p trans_color = NULL;
  int has_trans = png_get_valid(png, info, PNG_INFO_tRNS) &&
                  png_get_tRNS(png, info, &trans, &ntrans, &trans_color);
  int paletted = type == PNG_COLOR_TYPE_PALETTE;
  int gray = type == PNG_COLOR_TYPE_GRAY;
  /* Entries beyond ntrans are opaque by the PNG standard. Alphas {255, 0} give key 1; {0, 0} or an
     alpha of 128 give -2, as one key cannot express them. */
  if (paletted && has_trans) {
    for (int i = 0; i < ntrans; i++) {
      if (trans[i] == 255) continue;
      if (trans[i] == 0 && key < 0) {
        key = i;
        continue;
      }
      key = -2; /* partial transparency: needs a real alpha channel */
      break;
    }
    if (key == -2) {
      png_set_palette_to_rgb(png);
      png_set_tRNS_to_alpha(png);
      paletted = 0;
    }
  } else if (gray && has_trans) {
    /* The key has to follow the same change as the samples: at depth 2, grey 2 becomes 2 * 255 / 3
       = 170, and at 16 bits the high byte remains. */
    key = trans_color->gray;
    if (depth < 8) key = key * 255 / ((1 << depth) - 1);
    if (depth == 16) key >>= 8;
  } else if (has_trans) {
    png_set_tRNS_to_alpha(png);
  }
  if (gray && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
  /* Has to follow the transformations above, as the channel count read next describes the
     transformed rows. */
  png_read_update_info(png, info);
  const int channels = png_get_channels(png, info);

  if (paletted || (gray && channels == 1)) {
    surface = IMG_NewIndexed((int)w, (int)h);
    /* Jumps directly, because png_error would replace the message IMG_NewIndexed has set. */
    if (!surface) png_longjmp(png, 1);
    SDL_Color colors[256];
    int ncolors = 256;
    if (paletted) {
      png_colorp pal;
      if (!png_get_PLTE(png, info, &pal, &ncolors)) png_error(png, "no palette");
      for (int i = 0; i < ncolors; i++) {
        colors[i].r = pal[i].red;
        colors[i].g = pal[i].green;
        colors[i].b = pal[i].blue;
      }
    } else {
      /* With this ramp a grey sample is its own palette index, and so is the key. */
      for (int i = 0; i < 256; i++) colors[i].r = colors[i].g = colors[i].b = (Uint8)i;
    }
    SDL_SetColors(surface, colors, 0, ncolors);
    if (key >= 0) SDL_SetColorKey(surface, SDL_SRCCOLORKEY, (Uint32)key);
  } else if (channels == 3 || channels == 4) {
    surface = IMG_NewRGB((int)w, (int)h, channels == 4);
    if (!surface) png_longjmp(png, 1);
  } else {
    png_error(png, "unexpected channel layout");
  }

  rows = (png_bytep *)malloc(sizeof(png_bytep) * h);
  if (!rows) png_error(png, "out of memory");
  for (png_uint_32 y = 0; y < h; y++) rows[y] = (png_bytep)surface->pixels + y * surface->pitch;
  /* Reads interlaced images too, which is why it wants the pointers to all rows at once. */
  png_read_image(png, rows);
  png_read_end(png, NULL);
  /* Freed after the last read, as an error before this point frees rows in the jump path. */
  free(rows);
  png_destroy_read_struct(&png, &info, NULL);
  return surface;
}
