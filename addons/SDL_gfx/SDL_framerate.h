/* SDL_gfx 2.0.25's frame-rate manager, for the console's own SDL_gfx. */
#ifndef _SDL_framerate_h
#define _SDL_framerate_h

#include "SDL.h"

#ifdef __cplusplus
extern "C" {
#endif

#define FPS_UPPER_LIMIT 200
#define FPS_LOWER_LIMIT 1
#define FPS_DEFAULT     30

typedef struct {
  Uint32 framecount;
  float rateticks;
  Uint32 baseticks;
  Uint32 lastticks;
  Uint32 rate;
} FPSmanager;

#ifndef SDL_FRAMERATE_SCOPE
#define SDL_FRAMERATE_SCOPE extern __attribute__((visibility("default")))
#endif

SDL_FRAMERATE_SCOPE void SDL_initFramerate(FPSmanager *manager);
SDL_FRAMERATE_SCOPE int SDL_setFramerate(FPSmanager *manager, Uint32 rate);
SDL_FRAMERATE_SCOPE int SDL_getFramerate(FPSmanager *manager);
SDL_FRAMERATE_SCOPE int SDL_getFramecount(FPSmanager *manager);
/* Waits until the next frame is due; the milliseconds since the last one. */
SDL_FRAMERATE_SCOPE Uint32 SDL_framerateDelay(FPSmanager *manager);

#ifdef __cplusplus
}
#endif

#endif
