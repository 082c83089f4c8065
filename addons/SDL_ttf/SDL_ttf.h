/* SDL_ttf 2.0.11's interface, for the console's own TrueType renderer
   (FreeType). */
#ifndef _SDL_TTF_H
#define _SDL_TTF_H

#include "SDL.h"
#include "begin_code.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SDL_TTF_MAJOR_VERSION 2
#define SDL_TTF_MINOR_VERSION 0
#define SDL_TTF_PATCHLEVEL    11

/* Takes a pointer to an SDL_version and evaluates X three times, so pass it an expression without
   side effects. It expands to a bare braced block, not an expression, and can't yield a value. */
#define SDL_TTF_VERSION(X)                    \
  {                                           \
    (X)->major = SDL_TTF_MAJOR_VERSION;       \
    (X)->minor = SDL_TTF_MINOR_VERSION;       \
    (X)->patch = SDL_TTF_PATCHLEVEL;          \
  }

/* These shorter names expand to the SDL_TTF_ ones, so a version number is changed in one place
   only. */
#define TTF_MAJOR_VERSION SDL_TTF_MAJOR_VERSION
#define TTF_MINOR_VERSION SDL_TTF_MINOR_VERSION
#define TTF_PATCHLEVEL    SDL_TTF_PATCHLEVEL
#define TTF_VERSION(X)    SDL_TTF_VERSION(X)

/* Gives the version of the library found at run time, while the macros above are fixed when the
   caller is compiled; comparing the two reveals a mismatch. */
extern DECLSPEC const SDL_version * SDLCALL TTF_Linked_Version(void);

/* Byte-order marks of UNICODE (UCS-2) text. */
#define UNICODE_BOM_NATIVE  0xFEFF
/* The native mark with its two bytes exchanged: FE FF read in the other order gives 0xFFFE, so
   whichever constant matches tells whether the units that follow need swapping. */
#define UNICODE_BOM_SWAPPED 0xFFFE

/* Whether UNICODE text without a byte-order mark is byte-swapped. */
extern DECLSPEC void SDLCALL TTF_ByteSwappedUNICODE(int swapped);

/* Left incomplete so that callers hold only pointers: the layout can change without recompiling
   them, and settings go through the functions below. */
typedef struct _TTF_Font TTF_Font;

/* Has to succeed before a font is opened; SDL_ttf's convention is 0 for success and -1 for
   failure. */
extern DECLSPEC int SDLCALL TTF_Init(void);

/* PTSIZE is in points at 72 dpi, i.e. about the height in pixels. */
extern DECLSPEC TTF_Font * SDLCALL TTF_OpenFont(const char *file, int ptsize);
/* INDEX chooses a face in a file that holds several, counted from 0. */
extern DECLSPEC TTF_Font * SDLCALL TTF_OpenFontIndex(const char *file, int ptsize, long index);
/* A nonzero FREESRC hands SRC over to the library to close; with 0 the caller still owns it. */
extern DECLSPEC TTF_Font * SDLCALL TTF_OpenFontRW(SDL_RWops *src, int freesrc, int ptsize);
extern DECLSPEC TTF_Font * SDLCALL TTF_OpenFontIndexRW(SDL_RWops *src, int freesrc, int ptsize, long index);

/* Styles are bits to be ORed: bold and underline give 0x01 | 0x04 = 0x05. NORMAL has no bit, so
   test for it with ==, not &. */
#define TTF_STYLE_NORMAL        0x00
#define TTF_STYLE_BOLD          0x01
#define TTF_STYLE_ITALIC        0x02
#define TTF_STYLE_UNDERLINE     0x04
#define TTF_STYLE_STRIKETHROUGH 0x08
extern DECLSPEC int SDLCALL TTF_GetFontStyle(const TTF_Font *font);
extern DECLSPEC void SDLCALL TTF_SetFontStyle(TTF_Font *font, int style);
extern DECLSPEC int SDLCALL TTF_GetFontOutline(const TTF_Font *font);
extern DECLSPEC void SDLCALL TTF_SetFontOutline(TTF_Font *font, int outline);

/* Unlike the styles these are alternatives, not bits: LIGHT | MONO would be 3, which is NONE. */
#define TTF_HINTING_NORMAL 0
#define TTF_HINTING_LIGHT  1
#define TTF_HINTING_MONO   2
#define TTF_HINTING_NONE   3
extern DECLSPEC int SDLCALL TTF_GetFontHinting(const TTF_Font *font);
extern DECLSPEC void SDLCALL TTF_SetFontHinting(TTF_Font *font, int hinting);

extern DECLSPEC int SDLCALL TTF_FontHeight(const TTF_Font *font);
extern DECLSPEC int SDLCALL TTF_FontAscent(const TTF_Font *font);
extern DECLSPEC int SDLCALL TTF_FontDescent(const TTF_Font *font);
extern DECLSPEC int SDLCALL TTF_FontLineSkip(const TTF_Font *font);
extern DECLSPEC int SDLCALL TTF_GetFontKerning(const TTF_Font *font);
extern DECLSPEC void SDLCALL TTF_SetFontKerning(TTF_Font *font, int allowed);

/* Valid indices for the OpenFontIndex calls run from 0 to this count minus one. */
extern DECLSPEC long SDLCALL TTF_FontFaces(const TTF_Font *font);
extern DECLSPEC int SDLCALL TTF_FontFaceIsFixedWidth(const TTF_Font *font);
extern DECLSPEC char * SDLCALL TTF_FontFaceFamilyName(const TTF_Font *font);
extern DECLSPEC char * SDLCALL TTF_FontFaceStyleName(const TTF_Font *font);

/* The glyph's index in the font, 0 when it has none. */
extern DECLSPEC int SDLCALL TTF_GlyphIsProvided(const TTF_Font *font, Uint16 ch);
/* CH is a single 16-bit unit, so characters above 0xFFFF can't be asked for. */
extern DECLSPEC int SDLCALL TTF_GlyphMetrics(TTF_Font *font, Uint16 ch, int *minx, int *maxx,
                                             int *miny, int *maxy, int *advance);

/* Text is Latin-1; UTF8 is UTF-8; UNICODE is UCS-2, zero-terminated. */
extern DECLSPEC int SDLCALL TTF_SizeText(TTF_Font *font, const char *text, int *w, int *h);
/* The variant must match the text's encoding: U+00E9 is the bytes C3 A9 in UTF-8, which the
   Latin-1 call would take as two characters. */
extern DECLSPEC int SDLCALL TTF_SizeUTF8(TTF_Font *font, const char *text, int *w, int *h);
extern DECLSPEC int SDLCALL TTF_SizeUNICODE(TTF_Font *font, const Uint16 *text, int *w, int *h);

/* Solid: 8-bit, colour 1 the text, colour 0 the colour-keyed background.
   Shaded: 8-bit, a ramp from BG (0) to FG (255).  Blended: 32-bit ARGB,
   FG with the glyphs' coverage as alpha. */
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderText_Solid(TTF_Font *font, const char *text, SDL_Color fg);
/* As with the other render calls, the caller owns the returned surface and releases it with
   SDL_FreeSurface; NULL means failure. */
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderUTF8_Solid(TTF_Font *font, const char *text, SDL_Color fg);
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderUNICODE_Solid(TTF_Font *font, const Uint16 *text, SDL_Color fg);
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderGlyph_Solid(TTF_Font *font, Uint16 ch, SDL_Color fg);

extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderText_Shaded(TTF_Font *font, const char *text, SDL_Color fg, SDL_Color bg);
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderUTF8_Shaded(TTF_Font *font, const char *text, SDL_Color fg, SDL_Color bg);
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderUNICODE_Shaded(TTF_Font *font, const Uint16 *text, SDL_Color fg, SDL_Color bg);
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderGlyph_Shaded(TTF_Font *font, Uint16 ch, SDL_Color fg, SDL_Color bg);

/* No background colour is needed here, since the alpha lets the text be blitted over whatever lies
   beneath. */
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderText_Blended(TTF_Font *font, const char *text, SDL_Color fg);
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderUTF8_Blended(TTF_Font *font, const char *text, SDL_Color fg);
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderUNICODE_Blended(TTF_Font *font, const Uint16 *text, SDL_Color fg);
extern DECLSPEC SDL_Surface * SDLCALL TTF_RenderGlyph_Blended(TTF_Font *font, Uint16 ch, SDL_Color fg);

/* The names without a suffix mean the shaded variants, hence their BG argument. */
#define TTF_RenderText(font, text, fg, bg) TTF_RenderText_Shaded(font, text, fg, bg)
#define TTF_RenderUTF8(font, text, fg, bg) TTF_RenderUTF8_Shaded(font, text, fg, bg)
#define TTF_RenderUNICODE(font, text, fg, bg) TTF_RenderUNICODE_Shaded(font, text, fg, bg)

/* Close each font before TTF_Quit, and don't use the pointer afterwards. */
extern DECLSPEC void SDLCALL TTF_CloseFont(TTF_Font *font);
extern DECLSPEC void SDLCALL TTF_Quit(void);
extern DECLSPEC int SDLCALL TTF_WasInit(void);

/* Kerning between two glyph indices, in pixels. */
extern DECLSPEC int SDLCALL TTF_GetFontKerningSize(TTF_Font *font, int prev_index, int index);

/* Errors share SDL's own message, so check a call's return value before reading it: the text may
   stem from an earlier SDL failure. */
#define TTF_SetError SDL_SetError
#define TTF_GetError SDL_GetError

#ifdef __cplusplus
}
#endif
#include "close_code.h"

#endif /* _SDL_TTF_H */
