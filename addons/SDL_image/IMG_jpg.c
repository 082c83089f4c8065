/* JPEG through libjpeg, always as 24-bit RGB. */
#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>

#include "SDL_image.h"
#include "IMG_internal.h"

/* Recognises a JPEG by its first three bytes and decodes it from an SDL stream into a new surface.
   IMG_LoadJPG_RW gives libjpeg a source manager that refills a buffer from the stream, and an
   error manager whose fatal handler jumps back into the loader. That jump is the single way out on
   failure, and it frees the decoder and the surface. Input is read in blocks, so after a
   successful load the stream may stand beyond the image's end. */
int IMG_isJPG(SDL_RWops *src) {
  unsigned char magic[3];
  return IMG_PeekBytes(src, magic, 3) && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF;
}

enum { INPUT_BUFFER = 4096 };

/* pub has to stay the first member: libjpeg keeps a pointer to it, and the callbacks cast that
   back to RWSource. */
typedef struct {
  struct jpeg_source_mgr pub;
  SDL_RWops *src;
  JOCTET buffer[INPUT_BUFFER];
} RWSource;

/* Nothing to do, as the loader starts with an empty buffer and the first read calls
   fill_input_buffer. */
static void init_source(j_decompress_ptr cinfo) { (void)cinfo; }

static boolean fill_input_buffer(j_decompress_ptr cinfo) {
  RWSource *s = (RWSource *)cinfo->src;
  int n = SDL_RWread(s->src, s->buffer, 1, INPUT_BUFFER);
  if (n <= 0) {
    /* A truncated file: end it with an EOI marker so the decoder stops
       with what it has (libjpeg warns), as its own file reader does. */
    s->buffer[0] = 0xFF;
    s->buffer[1] = JPEG_EOI;
    n = 2;
  }
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = (size_t)n;
  return TRUE;
}

/* Skips across refills: with 100 bytes buffered and n = 5000, 4900 remain, one refill of 4096
   leaves 804, and the next is entered at offset 804. At the end of the file the two-byte EOI
   refills still bring n down. */
static void skip_input_data(j_decompress_ptr cinfo, long n) {
  RWSource *s = (RWSource *)cinfo->src;
  while (n > (long)s->pub.bytes_in_buffer) {
    n -= (long)s->pub.bytes_in_buffer;
    fill_input_buffer(cinfo);
  }
  if (n > 0) {
    s->pub.next_input_byte += n;
    s->pub.bytes_in_buffer -= (size_t)n;
  }
}

static void term_source(j_decompress_ptr cinfo) { (void)cinfo; }

/* pub comes first here too, for the cast in on_error. */
typedef struct {
  struct jpeg_error_mgr pub;
  jmp_buf escape;
} ErrorJump;

/* libjpeg requires that error_exit does not return, so the message is stored before the jump. */
static void on_error(j_common_ptr cinfo) {
  char message[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, message);
  IMG_SetError("JPEG: %s", message);
  longjmp(((ErrorJump *)cinfo->err)->escape, 1);
}

static void on_message(j_common_ptr cinfo) { (void)cinfo; }

SDL_Surface *IMG_LoadJPG_RW(SDL_RWops *src) {
  if (!src) return NULL;
  struct jpeg_decompress_struct cinfo;
  ErrorJump err;
  RWSource *source;
  /* Changed after setjmp, so without volatile its value would be indeterminate after the jump. */
  SDL_Surface *volatile surface = NULL;
  memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = on_error;
  err.pub.output_message = on_message;
  /* Has to come before the first libjpeg call that can fail, since on_error jumps here. */
  if (setjmp(err.escape)) {
    jpeg_destroy_decompress(&cinfo);
    if (surface) SDL_FreeSurface(surface);
    return NULL;
  }
  jpeg_create_decompress(&cinfo);
  /* Memory from the permanent pool goes away with jpeg_destroy_decompress, so neither exit frees
     it separately. */
  source = (RWSource *)(*cinfo.mem->alloc_small)((j_common_ptr)&cinfo, JPOOL_PERMANENT,
                                                 sizeof(RWSource));
  source->src = src;
  source->pub.init_source = init_source;
  source->pub.fill_input_buffer = fill_input_buffer;
  source->pub.skip_input_data = skip_input_data;
  source->pub.resync_to_restart = jpeg_resync_to_restart;
  source->pub.term_source = term_source;
  source->pub.bytes_in_buffer = 0;
  source->pub.next_input_byte = NULL;
  cinfo.src = &source->pub;

  jpeg_read_header(&cinfo, TRUE);
  /* libjpeg converts grey and YCbCr to RGB itself; CMYK is done below. */
  const int cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_calc_output_dimensions(&cinfo);
  surface = IMG_NewRGB((int)cinfo.output_width, (int)cinfo.output_height, 0);
  /* IMG_NewRGB has already set the error; the jump does the cleanup. */
  if (!surface) longjmp(err.escape, 1);
  jpeg_start_decompress(&cinfo);
  JSAMPROW cmyk_row = NULL;
  if (cmyk) {
    cmyk_row = (JSAMPROW)(*cinfo.mem->alloc_small)((j_common_ptr)&cinfo, JPOOL_IMAGE,
                                                   cinfo.output_width * 4);
  }
  /* jpeg_read_scanlines advances output_scanline itself, so row has to be computed before the
     call. */
  while (cinfo.output_scanline < cinfo.output_height) {
    Uint8 *row = (Uint8 *)surface->pixels + cinfo.output_scanline * surface->pitch;
    if (!cmyk) {
      JSAMPROW rows[1] = {row};
      jpeg_read_scanlines(&cinfo, rows, 1);
      continue;
    }
    JSAMPROW rows[1] = {cmyk_row};
    jpeg_read_scanlines(&cinfo, rows, 1);
    /* Adobe writes CMYK inverted: each value is already 255 - ink. */
    for (JDIMENSION x = 0; x < cinfo.output_width; x++) {
      const unsigned k = cmyk_row[4 * x + 3];
      /* A black value of 255 leaves the colour as it is and 0 gives black; 200 with k = 128
         becomes 100. */
      row[3 * x + 0] = (Uint8)(cmyk_row[4 * x + 0] * k / 255);
      row[3 * x + 1] = (Uint8)(cmyk_row[4 * x + 1] * k / 255);
      row[3 * x + 2] = (Uint8)(cmyk_row[4 * x + 2] * k / 255);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return surface;
}
