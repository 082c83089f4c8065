/* SDL_image 1.2.12's interface, for the console's own image loader:
   PNG (libpng), JPEG (libjpeg), BMP, PNM and TGA. */
#ifndef _SDL_IMAGE_H
#define _SDL_IMAGE_H

#include "SDL.h"
#include "SDL_version.h"
#include "begin_code.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SDL_IMAGE_MAJOR_VERSION 1
#define SDL_IMAGE_MINOR_VERSION 2
#define SDL_IMAGE_PATCHLEVEL    12

/* X must be a pointer to a structure with major, minor and patch, and it is evaluated three times,
   so pass no expression with side effects. The expansion is a bare brace block: a semicolon after
   it in an unbraced if ends the statement and cuts off a following else. */
#define SDL_IMAGE_VERSION(X)                    \
  {                                             \
    (X)->major = SDL_IMAGE_MAJOR_VERSION;       \
    (X)->minor = SDL_IMAGE_MINOR_VERSION;       \
    (X)->patch = SDL_IMAGE_PATCHLEVEL;          \
  }

extern DECLSPEC const SDL_version * SDLCALL IMG_Linked_Version(void);

/* Each format has a bit of its own, so requests and results combine with bitwise or: JPG with PNG
   is 1 | 2 = 3. Test a result with a mask for the wanted bit, not with an equality check. */
typedef enum {
  IMG_INIT_JPG = 0x00000001,
  IMG_INIT_PNG = 0x00000002,
  IMG_INIT_TIF = 0x00000004,
  IMG_INIT_WEBP = 0x00000008
} IMG_InitFlags;

/* Returns the flags of the formats that are ready (JPG and PNG here). */
extern DECLSPEC int SDLCALL IMG_Init(int flags);
extern DECLSPEC void SDLCALL IMG_Quit(void);

/* TYPE is a file extension ("PNG", "jpg", "TGA"...); NULL detects. */
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadTyped_RW(SDL_RWops *src, int freesrc, char *type);
/* A plain path has no freesrc argument because the caller holds no stream here; the RW form below
   takes an open stream and the choice of closing it. */
extern DECLSPEC SDL_Surface * SDLCALL IMG_Load(const char *file);
extern DECLSPEC SDL_Surface * SDLCALL IMG_Load_RW(SDL_RWops *src, int freesrc);

extern DECLSPEC int SDLCALL IMG_InvertAlpha(int on);

/* These probes have no freesrc argument, so closing the stream stays with the caller. TGA is
   missing from the list because the format has no signature at its start; its loader below has no
   matching probe. */
extern DECLSPEC int SDLCALL IMG_isICO(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isCUR(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isBMP(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isGIF(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isJPG(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isLBM(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isPCX(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isPNG(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isPNM(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isTIF(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isXCF(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isXPM(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isXV(SDL_RWops *src);
extern DECLSPEC int SDLCALL IMG_isWEBP(SDL_RWops *src);

/* Like the probes, the direct loaders take just the stream, with no way to ask for it to be
   closed. */
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadICO_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadCUR_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadBMP_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadGIF_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadJPG_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadLBM_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadPCX_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadPNG_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadPNM_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadTGA_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadTIF_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadXCF_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadXPM_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadXV_RW(SDL_RWops *src);
extern DECLSPEC SDL_Surface * SDLCALL IMG_LoadWEBP_RW(SDL_RWops *src);

extern DECLSPEC SDL_Surface * SDLCALL IMG_ReadXPMFromArray(char **xpm);

/* Both names map to SDL's own error functions, so image errors share SDL's message: read it before
   another SDL call replaces it. */
#define IMG_SetError SDL_SetError
#define IMG_GetError SDL_GetError

#ifdef __cplusplus
}
#endif
#include "close_code.h"

#endif /* _SDL_IMAGE_H */
