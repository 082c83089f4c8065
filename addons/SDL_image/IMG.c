/* The console's image loader: SDL_image 1.2's interface.  Detection reads a
   few bytes and puts the stream back where it was; a failed load leaves the
   stream where it started too, so a caller can try another way. */
#include <string.h>
#include <strings.h>

#include "SDL_image.h"
#include "IMG_internal.h"

typedef struct {
  const char *type;
  int (*is)(SDL_RWops *src);
  SDL_Surface *(*load)(SDL_RWops *src);
} ImageFormat;

/* TGA has no signature: it is only loaded when asked for by type. */
static const ImageFormat formats[] = {
    {"PNG", IMG_isPNG, IMG_LoadPNG_RW}, {"JPG", IMG_isJPG, IMG_LoadJPG_RW},
    {"JPEG", IMG_isJPG, IMG_LoadJPG_RW}, {"BMP", IMG_isBMP, IMG_LoadBMP_RW},
    {"PNM", IMG_isPNM, IMG_LoadPNM_RW}, {"PPM", IMG_isPNM, IMG_LoadPNM_RW},
    {"PGM", IMG_isPNM, IMG_LoadPNM_RW}, {"PBM", IMG_isPNM, IMG_LoadPNM_RW},
    {"PCX", IMG_isPCX, IMG_LoadPCX_RW}, {"TGA", NULL, IMG_LoadTGA_RW},
    {"GIF", IMG_isGIF, IMG_LoadGIF_RW}, {"ICO", IMG_isICO, IMG_LoadICO_RW},
    {"CUR", IMG_isCUR, IMG_LoadCUR_RW}, {"LBM", IMG_isLBM, IMG_LoadLBM_RW},
    {"TIF", IMG_isTIF, IMG_LoadTIF_RW}, {"TIFF", IMG_isTIF, IMG_LoadTIF_RW},
    {"XCF", IMG_isXCF, IMG_LoadXCF_RW}, {"XPM", IMG_isXPM, IMG_LoadXPM_RW},
    {"XV", IMG_isXV, IMG_LoadXV_RW}, {"WEBP", IMG_isWEBP, IMG_LoadWEBP_RW},
};

static int initialized;

const SDL_version *IMG_Linked_Version(void) {
  static SDL_version linked;
  SDL_IMAGE_VERSION(&linked);
  return &linked;
}

int IMG_Init(int flags) {
  const int supported = IMG_INIT_JPG | IMG_INIT_PNG;
  initialized |= flags & supported;
  if (flags & ~supported & (IMG_INIT_TIF | IMG_INIT_WEBP)) {
    IMG_SetError("%s images are not supported on this console",
                 (flags & IMG_INIT_TIF) ? "TIFF" : "WEBP");
  }
  return initialized;
}

void IMG_Quit(void) { initialized = 0; }

SDL_Surface *IMG_Load(const char *file) {
  SDL_RWops *src = SDL_RWFromFile(file, "rb");
  if (!src) return NULL; /* SDL_RWFromFile said why */
  const char *ext = strrchr(file, '.');
  if (ext) ext++;
  return IMG_LoadTyped_RW(src, 1, (char *)ext);
}

SDL_Surface *IMG_Load_RW(SDL_RWops *src, int freesrc) {
  return IMG_LoadTyped_RW(src, freesrc, NULL);
}

SDL_Surface *IMG_LoadTyped_RW(SDL_RWops *src, int freesrc, char *type) {
  if (!src) {
    IMG_SetError("Passed a NULL data source");
    return NULL;
  }
  const int start = SDL_RWtell(src);
  if (start < 0) {
    IMG_SetError("Can't seek in this data source");
    if (freesrc) SDL_RWclose(src);
    return NULL;
  }
  const ImageFormat *chosen = NULL;
  /* What the data says wins; the type (an extension, often a guess) picks
     a format only when no signature matches, which is how TGA loads. */
  for (size_t i = 0; i < sizeof formats / sizeof formats[0] && !chosen; i++) {
    if (formats[i].is && formats[i].is(src)) chosen = &formats[i];
  }
  for (size_t i = 0; i < sizeof formats / sizeof formats[0] && !chosen && type; i++) {
    if (strcasecmp(type, formats[i].type) == 0) chosen = &formats[i];
  }
  SDL_Surface *image = NULL;
  if (!chosen) {
    IMG_SetError("Unsupported image format");
  } else {
    image = chosen->load(src);
    if (!image) SDL_RWseek(src, start, RW_SEEK_SET);
  }
  if (freesrc) SDL_RWclose(src);
  return image;
}

int IMG_InvertAlpha(int on) {
  /* SDL 1.2's alpha is opaque at 255, the way every loader here returns it. */
  (void)on;
  return 1;
}

/* ---- formats the console does not decode ---------------------------------- */
#define UNSUPPORTED(NAME, TEXT)                                 \
  int IMG_is##NAME(SDL_RWops *src) {                            \
    (void)src;                                                  \
    return 0;                                                   \
  }                                                             \
  SDL_Surface *IMG_Load##NAME##_RW(SDL_RWops *src) {            \
    (void)src;                                                  \
    IMG_SetError(TEXT " images are not supported on this console"); \
    return NULL;                                                \
  }
UNSUPPORTED(GIF, "GIF")
UNSUPPORTED(PCX, "PCX")
UNSUPPORTED(ICO, "ICO")
UNSUPPORTED(CUR, "CUR")
UNSUPPORTED(LBM, "LBM")
UNSUPPORTED(TIF, "TIFF")
UNSUPPORTED(XCF, "XCF")
UNSUPPORTED(XPM, "XPM")
UNSUPPORTED(XV, "XV")
UNSUPPORTED(WEBP, "WEBP")

SDL_Surface *IMG_ReadXPMFromArray(char **xpm) {
  (void)xpm;
  IMG_SetError("XPM images are not supported on this console");
  return NULL;
}

/* ---- shared helpers ------------------------------------------------------- */
int IMG_PeekBytes(SDL_RWops *src, void *buf, int n) {
  if (!src) return 0;
  const int start = SDL_RWtell(src);
  if (start < 0) return 0;
  const int got = SDL_RWread(src, buf, 1, n);
  SDL_RWseek(src, start, RW_SEEK_SET);
  return got == n;
}

SDL_Surface *IMG_NewRGB(int w, int h, int alpha) {
  if (w <= 0 || h <= 0 || w > IMG_MAX_SIDE || h > IMG_MAX_SIDE) {
    IMG_SetError("Image size %dx%d is out of range", w, h);
    return NULL;
  }
  /* Bytes in memory order R, G, B(, A), as SDL_image gives them. */
#if SDL_BYTEORDER == SDL_LIL_ENDIAN
  const Uint32 r = 0x000000FF, g = 0x0000FF00, b = 0x00FF0000, a = alpha ? 0xFF000000 : 0;
#else
  const Uint32 r = alpha ? 0xFF000000 : 0xFF0000, g = alpha ? 0x00FF0000 : 0x00FF00,
               b = alpha ? 0x0000FF00 : 0x0000FF, a = alpha ? 0x000000FF : 0;
#endif
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE | (alpha ? SDL_SRCALPHA : 0), w, h,
                                        alpha ? 32 : 24, r, g, b, a);
  if (!s) IMG_SetError("Out of memory for a %dx%d image", w, h);
  return s;
}

SDL_Surface *IMG_NewIndexed(int w, int h) {
  if (w <= 0 || h <= 0 || w > IMG_MAX_SIDE || h > IMG_MAX_SIDE) {
    IMG_SetError("Image size %dx%d is out of range", w, h);
    return NULL;
  }
  SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 8, 0, 0, 0, 0);
  if (!s) IMG_SetError("Out of memory for a %dx%d image", w, h);
  return s;
}
