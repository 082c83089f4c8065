/* SDL_gfx 2.0.25's rotation and zoom, for the console's own SDL_gfx.  The
   result is a new 32-bit RGBA surface (8-bit stays 8-bit when only zooming
   without smoothing). */
#ifndef _SDL_rotozoom_h
#define _SDL_rotozoom_h

#include <math.h>
#ifndef M_PI
#define M_PI 3.1415926535897932384626433832795
#endif

#include "SDL.h"

#ifdef __cplusplus
extern "C" {
#endif

#define SMOOTHING_OFF 0
#define SMOOTHING_ON  1

#ifndef SDL_ROTOZOOM_SCOPE
#define SDL_ROTOZOOM_SCOPE extern __attribute__((visibility("default")))
#endif

SDL_ROTOZOOM_SCOPE SDL_Surface *rotozoomSurface(SDL_Surface *src, double angle, double zoom, int smooth);
SDL_ROTOZOOM_SCOPE SDL_Surface *rotozoomSurfaceXY(SDL_Surface *src, double angle, double zoomx, double zoomy, int smooth);
SDL_ROTOZOOM_SCOPE void rotozoomSurfaceSize(int width, int height, double angle, double zoom, int *dstwidth, int *dstheight);
SDL_ROTOZOOM_SCOPE void rotozoomSurfaceSizeXY(int width, int height, double angle, double zoomx, double zoomy, int *dstwidth, int *dstheight);
SDL_ROTOZOOM_SCOPE SDL_Surface *zoomSurface(SDL_Surface *src, double zoomx, double zoomy, int smooth);
SDL_ROTOZOOM_SCOPE void zoomSurfaceSize(int width, int height, double zoomx, double zoomy, int *dstwidth, int *dstheight);
SDL_ROTOZOOM_SCOPE SDL_Surface *shrinkSurface(SDL_Surface *src, int factorx, int factory);
SDL_ROTOZOOM_SCOPE SDL_Surface *rotateSurface90Degrees(SDL_Surface *src, int numClockwiseTurns);

#ifdef __cplusplus
}
#endif

#endif
