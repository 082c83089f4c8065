/* The console's TrueType text: SDL_ttf 2.0's interface over FreeType.
   Glyphs are rendered once per style and size into a small cache of
   coverage maps (0-255), then laid out on the pen line. */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_IDS_H

#include <stdlib.h>
#include <string.h>

#include "SDL_ttf.h"

/* FreeType's 26.6 numbers have 64 units to a pixel. Masking with -64 rounds down to a whole pixel
   for either sign, so the division is exact: CEIL26 turns 65 into 2 and -65 into -1, while FLOOR26
   turns -65 into -2. */
#define CEIL26(x) ((int)((((x) + 63) & -64) / 64))
#define FLOOR26(x) ((int)(((x) & -64) / 64))

/* The mode is part of what identifies a cached glyph, because black-and-white and grey renderings
   of one character differ in pixels and possibly in metrics. */
enum { CACHE_SLOTS = 256, MODE_GREY = 0, MODE_MONO = 1 };

typedef struct {
  Uint32 ch; /* 0xFFFFFFFF: empty slot */
  int mode;
  int left, top, width, rows, advance; /* pixels; top is above the base line */
  /* Kept with the pixels because kerning is looked up by glyph index, not by character. */
  FT_UInt index;
  /* Owned by the slot, and NULL for a glyph without pixels, such as a space. */
  unsigned char *coverage; /* width * rows bytes, 0-255 */
} Glyph;

/* FreeType keeps a pointer to the stream member while the face is open, so a font must stay at its
   address and outlive its face. */
struct _TTF_Font {
  FT_Face face;
  FT_StreamRec stream;
  SDL_RWops *src;
  int freesrc;
  int height, ascent, descent, lineskip;
  int underline_offset, underline_height;
  int style, outline, hinting, kerning;
  Glyph cache[CACHE_SLOTS];
};

static FT_Library library;
static int init_count;
static int swapped_unicode;

const SDL_version *TTF_Linked_Version(void) {
  static SDL_version linked;
  SDL_TTF_VERSION(&linked);
  return &linked;
}

void TTF_ByteSwappedUNICODE(int swapped) { swapped_unicode = swapped; }

int TTF_Init(void) {
  /* FreeType starts with the first call only; later calls just raise the count. A failed start
     leaves the count at 0, so a later call tries again. */
  if (init_count == 0 && FT_Init_FreeType(&library) != 0) {
    TTF_SetError("Couldn't init FreeType engine");
    return -1;
  }
  init_count++;
  return 0;
}

int TTF_WasInit(void) { return init_count; }

void TTF_Quit(void) {
  /* The last matching call shuts FreeType down and destroys the faces still open with it, so close
     the fonts first: TTF_CloseFont would otherwise release a face that is already gone. */
  if (init_count > 0 && --init_count == 0) {
    FT_Done_FreeType(library);
    library = NULL;
  }
}

/* ---- fonts ---------------------------------------------------------------- */
static unsigned long rw_read(FT_Stream stream, unsigned long offset, unsigned char *buffer,
                             unsigned long count) {
  SDL_RWops *src = (SDL_RWops *)stream->descriptor.pointer;
  /* Offsets from FreeType count from the start of the font, which may lie inside a larger file:
     with a base of 1000, offset 12 is read at 1012. The base travels in the stream's pathname
     field, which FreeType leaves to the application. */
  const int base = (int)stream->pathname.value;
  /* A count of 0 is a pure seek, for which FreeType expects nonzero on failure. For a read the
     result is the number of bytes, so failure is 0 there. */
  if (SDL_RWseek(src, base + (int)offset, RW_SEEK_SET) < 0) return count ? 0 : 1;
  if (count == 0) return 0;
  const int got = SDL_RWread(src, buffer, 1, (int)count);
  return got < 0 ? 0 : (unsigned long)got;
}

/* A slot is matched by character and mode alone, so this must run whenever another setting that
   shapes the pixels changes. The marker 0xFFFFFFFF is no value the text decoders can produce. */
static void flush_cache(TTF_Font *font) {
  for (int i = 0; i < CACHE_SLOTS; i++) {
    free(font->cache[i].coverage);
    font->cache[i].coverage = NULL;
    font->cache[i].ch = 0xFFFFFFFFu;
  }
}

/* With freesrc set, the source belongs to this function from the start: it is closed on the
   failing paths too, so the caller must not close it again. */
TTF_Font *TTF_OpenFontIndexRW(SDL_RWops *src, int freesrc, int ptsize, long index) {
  if (!init_count) {
    TTF_SetError("Library not initialized");
    if (src && freesrc) SDL_RWclose(src);
    return NULL;
  }
  if (!src) {
    TTF_SetError("Passed a NULL font source");
    return NULL;
  }
  TTF_Font *font = (TTF_Font *)calloc(1, sizeof *font);
  if (!font) {
    TTF_SetError("Out of memory");
    if (freesrc) SDL_RWclose(src);
    return NULL;
  }
  font->src = src;
  font->freesrc = freesrc;
  /* The font is taken to run from the current position to the end of the source; the position is
     put back after the size is measured. */
  const int base = SDL_RWtell(src);
  const int end = base < 0 ? -1 : SDL_RWseek(src, 0, RW_SEEK_END);
  if (base < 0 || end < base) {
    TTF_SetError("Can't seek in the font's data source");
    TTF_CloseFont(font);
    return NULL;
  }
  SDL_RWseek(src, base, RW_SEEK_SET);
  font->stream.descriptor.pointer = src;
  font->stream.pathname.value = base;
  font->stream.read = rw_read;
  font->stream.size = (unsigned long)(end - base);
  FT_Open_Args args;
  memset(&args, 0, sizeof args);
  args.flags = FT_OPEN_STREAM;
  args.stream = &font->stream;
  if (FT_Open_Face(library, &args, index, &font->face) != 0) {
    TTF_SetError("Couldn't load font file");
    /* Tells TTF_CloseFont that there is no face to release; the source and the structure still
       are. */
    font->face = NULL;
    TTF_CloseFont(font);
    return NULL;
  }
  FT_Face face = font->face;
  if (ptsize <= 0) ptsize = 1;
  if (FT_IS_SCALABLE(face)) {
    /* The size is in 1/64 points, and a resolution of 0 means 72 dpi, where a point equals a
       pixel: 16 gives 1024, an em of 16 pixels. */
    if (FT_Set_Char_Size(face, 0, (FT_F26Dot6)ptsize * 64, 0, 0) != 0) {
      TTF_SetError("Couldn't set font size");
      TTF_CloseFont(font);
      return NULL;
    }
    /* The scale turns font units into 1/64 pixels. With 2048 units to the em at size 16 it is one
       half: an ascender of 1900 becomes 950 and then 15 pixels, a descender of -500 becomes -250
       and then -3, and the height is 15 + 3 + 1 = 19. */
    const FT_Fixed scale = face->size->metrics.y_scale;
    font->ascent = CEIL26(FT_MulFix(face->ascender, scale));
    font->descent = CEIL26(FT_MulFix(face->descender, scale));
    font->height = font->ascent - font->descent + 1;
    font->lineskip = CEIL26(FT_MulFix(face->height, scale));
    font->underline_offset = FLOOR26(FT_MulFix(face->underline_position, scale));
    font->underline_height = FLOOR26(FT_MulFix(face->underline_thickness, scale));
  } else {
    /* A bitmap font: the strike nearest the size asked for. */
    if (face->num_fixed_sizes <= 0) {
      TTF_SetError("Font has no sizes");
      TTF_CloseFont(font);
      return NULL;
    }
    int best = 0;
    /* The strict comparison keeps the earlier strike on a tie: for size 14 with strikes of 12 and
       16 in that order, 12 is taken. */
    for (int i = 1; i < face->num_fixed_sizes; i++) {
      if (abs(face->available_sizes[i].height - ptsize) <
          abs(face->available_sizes[best].height - ptsize))
        best = i;
    }
    FT_Set_Pixel_Sizes(face, face->available_sizes[best].width,
                       face->available_sizes[best].height);
    font->ascent = CEIL26(face->size->metrics.ascender);
    font->descent = CEIL26(face->size->metrics.descender);
    font->height = CEIL26(face->size->metrics.height);
    font->lineskip = font->height;
    /* The descent is negative below the base line, so half of it puts the underline midway into
       that space. */
    font->underline_offset = font->descent / 2;
    font->underline_height = 1;
  }
  /* A thin line at a small size rounds down to 0 rows and would vanish. */
  if (font->underline_height < 1) font->underline_height = 1;
  font->kerning = 1;
  /* Needed on a new font as well: calloc left ch and mode at 0, which would pass for a cached grey
     glyph of character 0. */
  flush_cache(font);
  return font;
}

TTF_Font *TTF_OpenFontRW(SDL_RWops *src, int freesrc, int ptsize) {
  return TTF_OpenFontIndexRW(src, freesrc, ptsize, 0);
}

TTF_Font *TTF_OpenFontIndex(const char *file, int ptsize, long index) {
  SDL_RWops *src = SDL_RWFromFile(file, "rb");
  if (!src) return NULL; /* SDL_RWFromFile said why */
  return TTF_OpenFontIndexRW(src, 1, ptsize, index);
}

TTF_Font *TTF_OpenFont(const char *file, int ptsize) { return TTF_OpenFontIndex(file, ptsize, 0); }

/* Order matters: the face may still use its stream, so it goes before the source is closed, and
   the structure holding the stream goes last. Fields not yet set are zero, so a half-opened font
   can be passed too. */
void TTF_CloseFont(TTF_Font *font) {
  if (!font) return;
  flush_cache(font);
  if (font->face) FT_Done_Face(font->face);
  if (font->freesrc && font->src) SDL_RWclose(font->src);
  free(font);
}

int TTF_GetFontStyle(const TTF_Font *font) { return font->style; }
void TTF_SetFontStyle(TTF_Font *font, int style) {
  font->style = style;
  /* Bold and italic are drawn into the cached pixels, so glyphs of the former style must go. */
  flush_cache(font);
}
int TTF_GetFontOutline(const TTF_Font *font) { return font->outline; }
void TTF_SetFontOutline(TTF_Font *font, int outline) {
  /* Kept for callers that read it back; glyphs are drawn filled. */
  font->outline = outline;
}
int TTF_GetFontHinting(const TTF_Font *font) { return font->hinting; }
void TTF_SetFontHinting(TTF_Font *font, int hinting) {
  font->hinting = hinting;
  flush_cache(font);
}
int TTF_FontHeight(const TTF_Font *font) { return font->height; }
int TTF_FontAscent(const TTF_Font *font) { return font->ascent; }
int TTF_FontDescent(const TTF_Font *font) { return font->descent; }
int TTF_FontLineSkip(const TTF_Font *font) { return font->lineskip; }
int TTF_GetFontKerning(const TTF_Font *font) { return font->kerning; }
/* No flush here: kerning moves the pen during layout and isn't part of a cached glyph. */
void TTF_SetFontKerning(TTF_Font *font, int allowed) { font->kerning = allowed; }
long TTF_FontFaces(const TTF_Font *font) { return font->face->num_faces; }
int TTF_FontFaceIsFixedWidth(const TTF_Font *font) { return FT_IS_FIXED_WIDTH(font->face) ? 1 : 0; }
char *TTF_FontFaceFamilyName(const TTF_Font *font) { return font->face->family_name; }
char *TTF_FontFaceStyleName(const TTF_Font *font) { return font->face->style_name; }

int TTF_GlyphIsProvided(const TTF_Font *font, Uint16 ch) {
  /* The result is the glyph's index, 0 when the font lacks the character; treat it as a truth
     value, not as 1 or 0. */
  return (int)FT_Get_Char_Index(font->face, ch);
}

/* Takes glyph indices, not characters. The distance comes in 1/64 pixels, so -128 moves the next
   glyph 2 pixels left; a failed lookup counts as no kerning. */
int TTF_GetFontKerningSize(TTF_Font *font, int prev_index, int index) {
  FT_Vector delta;
  if (FT_Get_Kerning(font->face, (FT_UInt)prev_index, (FT_UInt)index, FT_KERNING_DEFAULT,
                     &delta) != 0)
    return 0;
  return (int)(delta.x >> 6);
}

/* ---- glyphs --------------------------------------------------------------- */
static const Glyph *load_glyph(TTF_Font *font, Uint32 ch, int mode) {
  /* Each character has one possible slot: 0x41 and 0x141 both use slot 65 and push each other out,
     as do the two modes of one character. The returned pointer is therefore good just until the
     next call, and callers carry over the index, not the pointer. */
  Glyph *g = &font->cache[ch % CACHE_SLOTS];
  if (g->ch == ch && g->mode == mode) return g;
  free(g->coverage);
  memset(g, 0, sizeof *g);
  /* The slot stays marked empty until the glyph is complete, so a failure below leaves nothing
     that a later call could mistake for a cached glyph. */
  g->ch = 0xFFFFFFFFu;

  FT_Face face = font->face;
  FT_Int32 flags = FT_LOAD_DEFAULT;
  switch (font->hinting) {
    case TTF_HINTING_LIGHT: flags |= FT_LOAD_TARGET_LIGHT; break;
    case TTF_HINTING_MONO: flags |= FT_LOAD_TARGET_MONO; break;
    case TTF_HINTING_NONE: flags |= FT_LOAD_NO_HINTING; break;
    default: flags |= mode == MODE_MONO ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL; break;
  }
  /* Italic is a shear of the outline (about 12 degrees). */
  FT_Matrix shear = {0x10000, 0x0366A, 0, 0x10000};
  /* The face remembers its transform, so NULL is passed to clear an earlier shear. The shear adds
     about 0.21 of the height to x: a point 10 pixels up moves about 2 to the right. */
  FT_Set_Transform(face, (font->style & TTF_STYLE_ITALIC) && FT_IS_SCALABLE(face) ? &shear : NULL,
                   NULL);
  /* An absent character gets index 0, the font's own missing-glyph shape, and is drawn and not
     treated as an error. */
  g->index = FT_Get_Char_Index(face, ch);
  if (FT_Load_Glyph(face, g->index, flags) != 0) {
    TTF_SetError("Couldn't load glyph %u", (unsigned)ch);
    return NULL;
  }
  FT_GlyphSlot slot = face->glyph;
  int extra = 0;
  if ((font->style & TTF_STYLE_BOLD) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    /* The strength is 1/24 of the em: at 16 pixels 1024 / 24 = 42, which rounds up to 1 extra
       pixel. Emboldening changes the outline alone, so the advance has to be widened separately or
       bold letters would crowd each other. */
    const FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
    FT_Outline_Embolden(&slot->outline, strength);
    extra = CEIL26(strength);
  }
  if (FT_Render_Glyph(slot, mode == MODE_MONO ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) {
    TTF_SetError("Couldn't render glyph %u", (unsigned)ch);
    return NULL;
  }
  const FT_Bitmap *bm = &slot->bitmap;
  g->left = slot->bitmap_left;
  g->top = slot->bitmap_top;
  g->width = (int)bm->width;
  g->rows = (int)bm->rows;
  g->advance = CEIL26(slot->metrics.horiAdvance) + extra;
  /* A glyph without pixels is still a valid entry: its coverage stays NULL, and loops over its
     width and rows don't touch it. */
  if (g->width > 0 && g->rows > 0) {
    g->coverage = (unsigned char *)malloc((size_t)g->width * g->rows);
    if (!g->coverage) {
      TTF_SetError("Out of memory");
      return NULL;
    }
    for (int y = 0; y < g->rows; y++) {
      /* Source rows are pitch bytes apart, which can differ from the width, through padding or
         because a byte holds 8 pixels; the copy is packed tightly. */
      const unsigned char *in = bm->buffer + y * bm->pitch;
      unsigned char *out = g->coverage + y * g->width;
      for (int x = 0; x < g->width; x++) {
        if (bm->pixel_mode == FT_PIXEL_MODE_MONO) {
          /* The leftmost pixel is the highest bit: pixel 10 is in byte 1 under the mask 0x20. */
          out[x] = (in[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if (bm->pixel_mode == FT_PIXEL_MODE_GRAY && bm->num_grays > 1) {
          /* Stretches the levels to 0-255: with 16 grey levels, 5 becomes 5 * 255 / 15 = 85, while
             256 levels stay as they are. */
          out[x] = (unsigned char)(in[x] * 255 / (bm->num_grays - 1));
        } else {
          out[x] = in[x] ? 255 : 0;
        }
      }
    }
  }
  g->ch = ch;
  g->mode = mode;
  return g;
}

int TTF_GlyphMetrics(TTF_Font *font, Uint16 ch, int *minx, int *maxx, int *miny, int *maxy,
                     int *advance) {
  const Glyph *g = load_glyph(font, ch, MODE_GREY);
  if (!g) return -1;
  if (minx) *minx = g->left;
  /* One past the last column, while the vertical values are measured from the base line with up as
     positive: a top of 10 with 12 rows gives a miny of -2. */
  if (maxx) *maxx = g->left + g->width;
  if (maxy) *maxy = g->top;
  if (miny) *miny = g->top - g->rows;
  if (advance) *advance = g->advance;
  return 0;
}

/* ---- text ----------------------------------------------------------------- */
/* Text as code points; *n gets the count.  NULL on bad input. */
static Uint32 *decode_latin1(const char *text, int *n) {
  const size_t len = strlen(text);
  Uint32 *out = (Uint32 *)malloc((len + 1) * sizeof *out);
  if (!out) return NULL;
  /* Without the cast, bytes from 0x80 up would turn negative where char is signed and become huge
     code points. */
  for (size_t i = 0; i < len; i++) out[i] = (unsigned char)text[i];
  *n = (int)len;
  return out;
}

static Uint32 *decode_utf8(const char *text, int *n) {
  const unsigned char *s = (const unsigned char *)text;
  const size_t len = strlen(text);
  /* Each step below uses at least one byte for one code point, so the byte count is enough room.
     The extra entry keeps empty text from asking for 0 bytes, whose NULL would look like a
     failure. */
  Uint32 *out = (Uint32 *)malloc((len + 1) * sizeof *out);
  if (!out) return NULL;
  int count = 0;
  for (size_t i = 0; i < len;) {
    Uint32 c = s[i];
    /* The first byte tells how many continuation bytes follow: 0xC3 asks for one, 0xE2 for two. */
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && c < 0xC0) more = -1; /* a stray continuation byte */
    if (c >= 0xF8) more = -1;
    /* Covers bad first bytes and sequences cut off by the end of the text. One byte is replaced
       and skipped, so for 0xE2 0x41 the letter A still comes through. */
    if (more < 0 || (more > 0 && i + (size_t)more >= len)) {
      out[count++] = 0xFFFD;
      i++;
      continue;
    }
    /* Keeps the payload bits of the first byte: for 0xC3 0xA9 the mask 0x1F leaves 3, and the next
       byte makes it 3 << 6 | 0x29 = 0xE9. */
    c &= more == 0 ? 0x7F : (0x3F >> more);
    int ok = 1;
    for (int k = 1; k <= more; k++) {
      if ((s[i + k] & 0xC0) != 0x80) {
        ok = 0;
        break;
      }
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (!ok) {
      out[count++] = 0xFFFD;
      i++;
      continue;
    }
    out[count++] = c;
    i += (size_t)more + 1;
  }
  *n = count;
  return out;
}

static Uint32 *decode_ucs2(const Uint16 *text, int *n) {
  size_t len = 0;
  while (text[len]) len++;
  Uint32 *out = (Uint32 *)malloc((len + 1) * sizeof *out);
  if (!out) return NULL;
  /* The global setting is just the starting order. A byte order mark anywhere in the text changes
     it for what follows, in this call only, and is itself left out of the result. */
  int swapped = swapped_unicode, count = 0;
  for (size_t i = 0; i < len; i++) {
    Uint16 c = text[i];
    if (c == UNICODE_BOM_NATIVE) {
      swapped = 0;
      continue;
    }
    if (c == UNICODE_BOM_SWAPPED) {
      swapped = 1;
      continue;
    }
    out[count++] = swapped ? SDL_Swap16(c) : c;
  }
  *n = count;
  return out;
}

/* Lays the text out: *xmin is the leftmost pixel relative to the pen's
   start (zero or less), the return value the width; -1 on failure. */
static int measure(TTF_Font *font, const Uint32 *text, int n, int mode, int *xmin) {
  /* Both edges start at the pen's origin. A single glyph with left -2, width 10 and advance 9
     gives lo = -2 and hi = 9, so the width is 11. */
  int pen = 0, lo = 0, hi = 0;
  FT_UInt prev = 0;
  const int kern = font->kerning && FT_HAS_KERNING(font->face);
  for (int i = 0; i < n; i++) {
    const Glyph *g = load_glyph(font, text[i], mode);
    if (!g) return -1;
    /* Kerning needs a real glyph on both sides; index 0, the missing glyph, is left out. render
       must move its pen by the same rules, or its glyphs would miss the measured space. */
    if (kern && prev && g->index) pen += TTF_GetFontKerningSize(font, (int)prev, (int)g->index);
    prev = g->index;
    if (pen + g->left < lo) lo = pen + g->left;
    if (pen + g->left + g->width > hi) hi = pen + g->left + g->width;
    pen += g->advance;
    /* The advance counts as well as the pixels, so trailing spaces widen the text. */
    if (pen > hi) hi = pen;
  }
  *xmin = lo;
  return hi - lo;
}

/* Frees the decoded text whatever happens. NULL, from missing input or failed decoding, gives -1;
   empty text is a success with width 0 and the font's full height. */
static int size_of(TTF_Font *font, Uint32 *text, int n, int *w, int *h) {
  int xmin;
  const int width = text ? measure(font, text, n, MODE_GREY, &xmin) : -1;
  free(text);
  if (width < 0) return -1;
  if (w) *w = width;
  if (h) *h = font->height;
  return 0;
}

/* (Decoded first: the count is known only afterwards.) */
int TTF_SizeText(TTF_Font *font, const char *text, int *w, int *h) {
  int n = 0;
  Uint32 *points = text ? decode_latin1(text, &n) : NULL;
  return size_of(font, points, n, w, h);
}
int TTF_SizeUTF8(TTF_Font *font, const char *text, int *w, int *h) {
  int n = 0;
  Uint32 *points = text ? decode_utf8(text, &n) : NULL;
  return size_of(font, points, n, w, h);
}
int TTF_SizeUNICODE(TTF_Font *font, const Uint16 *text, int *w, int *h) {
  int n = 0;
  Uint32 *points = text ? decode_ucs2(text, &n) : NULL;
  return size_of(font, points, n, w, h);
}

typedef enum { SOLID, SHADED, BLENDED } Kind;

/* Renders the code points into a new surface of the KIND asked for; takes
   TEXT (frees it). */
static SDL_Surface *render(TTF_Font *font, Uint32 *text, int n, Kind kind, SDL_Color fg,
                           SDL_Color bg) {
  if (!font) {
    free(text);
    TTF_SetError("Passed a NULL font");
    return NULL;
  }
  if (!text) {
    TTF_SetError("Out of memory");
    return NULL;
  }
  /* The mode also influences hinting in load_glyph, so measuring and drawing must use the same one
     for their widths to agree. */
  const int mode = kind == SOLID ? MODE_MONO : MODE_GREY;
  int xmin = 0;
  const int width = measure(font, text, n, mode, &xmin);
  if (width <= 0) {
    free(text);
    /* A width of -1 means that load_glyph has already set the error. Empty text ends here as well,
       since no surface is made without columns. */
    if (width == 0) TTF_SetError("Text has zero width");
    return NULL;
  }
  const int height = font->height;
  /* Coverage of the whole line first, then the surface's pixels from it. */
  unsigned char *cover = (unsigned char *)calloc((size_t)width * height, 1);
  if (!cover) {
    free(text);
    TTF_SetError("Out of memory");
    return NULL;
  }
  /* Shifts the line so that its leftmost pixel falls on column 0: an xmin of -2 starts the pen at
     2. */
  int pen = -xmin;
  FT_UInt prev = 0;
  const int kern = font->kerning && FT_HAS_KERNING(font->face);
  for (int i = 0; i < n; i++) {
    const Glyph *g = load_glyph(font, text[i], mode);
    if (!g) break;
    if (kern && prev && g->index) pen += TTF_GetFontKerningSize(font, (int)prev, (int)g->index);
    prev = g->index;
    for (int y = 0; y < g->rows; y++) {
      /* Turns a height above the base line into a row from the top: with an ascent of 15 and a top
         of 11 the glyph starts at row 4. Rows and columns outside the line are clipped, as a glyph
         may reach past the font's stated metrics. */
      const int row = font->ascent - g->top + y;
      if (row < 0 || row >= height) continue;
      for (int x = 0; x < g->width; x++) {
        const int col = pen + g->left + x;
        if (col < 0 || col >= width) continue;
        unsigned char *c = &cover[row * width + col];
        const unsigned char v = g->coverage[y * g->width + x];
        /* Keeps the stronger value where neighbours overlap, as kerned or slanted glyphs do; plain
           copying would let an empty corner erase the previous letter. */
        if (v > *c) *c = v;
      }
    }
    pen += g->advance;
  }
  free(text);
  /* Each pair is a first row and whether the line is wanted. An underline offset of -2 with an
     ascent of 15 starts at 15 + 2 - 1 = 16. */
  const int lines[2][2] = {
      {font->ascent - font->underline_offset - 1, (font->style & TTF_STYLE_UNDERLINE) != 0},
      {font->height / 2, (font->style & TTF_STYLE_STRIKETHROUGH) != 0}};
  for (int l = 0; l < 2; l++) {
    if (!lines[l][1]) continue;
    for (int y = lines[l][0]; y < lines[l][0] + font->underline_height; y++) {
      if (y >= 0 && y < height) memset(cover + y * width, 255, (size_t)width);
    }
  }

  SDL_Surface *s;
  if (kind == BLENDED) {
    s = SDL_CreateRGBSurface(SDL_SWSURFACE | SDL_SRCALPHA, width, height, 32, 0x00FF0000,
                             0x0000FF00, 0x000000FF, 0xFF000000);
  } else {
    s = SDL_CreateRGBSurface(SDL_SWSURFACE, width, height, 8, 0, 0, 0, 0);
  }
  if (!s) {
    free(cover);
    TTF_SetError("Out of memory");
    return NULL;
  }
  if (kind == SOLID) {
    /* Entry 0 is the inverse of the text colour and is made transparent by the colour key. The two
       can't coincide, since no channel value equals 255 minus itself. */
    SDL_Color pal[2] = {{(Uint8)(255 - fg.r), (Uint8)(255 - fg.g), (Uint8)(255 - fg.b), 0}, fg};
    SDL_SetColors(s, pal, 0, 2);
    SDL_SetColorKey(s, SDL_SRCCOLORKEY, 0);
  } else if (kind == SHADED) {
    SDL_Color pal[256];
    /* Entry i is the colour for coverage i, so the coverage bytes serve directly as pixels: from 0
       to 200, entry 128 is 200 * 128 / 255 = 100. */
    for (int i = 0; i < 256; i++) {
      pal[i].r = (Uint8)(bg.r + (fg.r - bg.r) * i / 255);
      pal[i].g = (Uint8)(bg.g + (fg.g - bg.g) * i / 255);
      pal[i].b = (Uint8)(bg.b + (fg.b - bg.b) * i / 255);
      pal[i].unused = 0;
    }
    SDL_SetColors(s, pal, 0, 256);
  }
  /* The colour is the same in each pixel and coverage alone goes into alpha: red at 128 becomes
     0x80FF0000, and empty pixels are fully transparent. */
  const Uint32 rgb = (Uint32)fg.r << 16 | (Uint32)fg.g << 8 | fg.b;
  for (int y = 0; y < height; y++) {
    const unsigned char *c = cover + y * width;
    if (kind == BLENDED) {
      Uint32 *p = (Uint32 *)((Uint8 *)s->pixels + y * s->pitch);
      for (int x = 0; x < width; x++) p[x] = (Uint32)c[x] << 24 | rgb;
    } else {
      Uint8 *p = (Uint8 *)s->pixels + y * s->pitch;
      /* Rows are found through the surface's pitch, which may be larger than the width. Solid text
         has two palette entries, so coverage is cut at half to 0 or 1. */
      for (int x = 0; x < width; x++) p[x] = kind == SOLID ? (c[x] >= 128) : c[x];
    }
  }
  free(cover);
  return s;
}

static const SDL_Color no_color = {0, 0, 0, 0};

/* Each use makes four public functions that differ in how they decode their input and then share
   render, which frees the points. The single glyph is put on the heap for that reason. BG isn't a
   parameter: it is looked up where the macro is used, so it must be defined there. */
#define RENDER_ALL(KIND_NAME, KIND, ...)                                                 \
  SDL_Surface *TTF_RenderText_##KIND_NAME(TTF_Font *font, const char *text, __VA_ARGS__) { \
    int n = 0;                                                                          \
    Uint32 *points = text ? decode_latin1(text, &n) : NULL;                             \
    return render(font, points, n, KIND, fg, BG);                                       \
  }                                                                                     \
  SDL_Surface *TTF_RenderUTF8_##KIND_NAME(TTF_Font *font, const char *text, __VA_ARGS__) { \
    int n = 0;                                                                          \
    Uint32 *points = text ? decode_utf8(text, &n) : NULL;                               \
    return render(font, points, n, KIND, fg, BG);                                       \
  }                                                                                     \
  SDL_Surface *TTF_RenderUNICODE_##KIND_NAME(TTF_Font *font, const Uint16 *text,        \
                                             __VA_ARGS__) {                             \
    int n = 0;                                                                          \
    Uint32 *points = text ? decode_ucs2(text, &n) : NULL;                               \
    return render(font, points, n, KIND, fg, BG);                                       \
  }                                                                                     \
  SDL_Surface *TTF_RenderGlyph_##KIND_NAME(TTF_Font *font, Uint16 ch, __VA_ARGS__) {    \
    Uint32 *one = (Uint32 *)malloc(sizeof *one);                                        \
    if (one) *one = ch;                                                                 \
    return render(font, one, 1, KIND, fg, BG);                                          \
  }

/* The solid and blended forms take no background argument, so a constant fills render's parameter;
   the shaded form below redefines the name to its own bg argument. */
#define BG no_color
RENDER_ALL(Solid, SOLID, SDL_Color fg)
RENDER_ALL(Blended, BLENDED, SDL_Color fg)
#undef BG
#define BG bg
RENDER_ALL(Shaded, SHADED, SDL_Color fg, SDL_Color bg)
#undef BG
