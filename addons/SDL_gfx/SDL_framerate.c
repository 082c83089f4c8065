/* The frame-rate manager (SDL_gfx's interface): frames are due every
   1000/rate ms from a base time, so late frames do not push later ones. */
#include "SDL_framerate.h"

void SDL_initFramerate(FPSmanager *manager) {
  if (!manager) return;
  manager->framecount = 0;
  manager->rate = FPS_DEFAULT;
  manager->rateticks = 1000.0f / (float)FPS_DEFAULT;
  manager->baseticks = SDL_GetTicks();
  manager->lastticks = manager->baseticks;
}

int SDL_setFramerate(FPSmanager *manager, Uint32 rate) {
  if (!manager || rate < FPS_LOWER_LIMIT || rate > FPS_UPPER_LIMIT) return -1;
  manager->framecount = 0;
  manager->rate = rate;
  manager->rateticks = 1000.0f / (float)rate;
  manager->baseticks = SDL_GetTicks();
  return 0;
}

int SDL_getFramerate(FPSmanager *manager) { return manager ? (int)manager->rate : -1; }

int SDL_getFramecount(FPSmanager *manager) { return manager ? (int)manager->framecount : -1; }

Uint32 SDL_framerateDelay(FPSmanager *manager) {
  if (!manager) return 0;
  if (manager->baseticks == 0) SDL_initFramerate(manager);
  manager->framecount++;
  const Uint32 now = SDL_GetTicks();
  const Uint32 passed = now - manager->lastticks;
  manager->lastticks = now;
  const Uint32 due = manager->baseticks + (Uint32)((float)manager->framecount * manager->rateticks);
  if ((Sint32)(due - now) > 0) {
    SDL_Delay(due - now);
  } else {
    /* Behind: start counting again from now rather than rushing. */
    manager->framecount = 0;
    manager->baseticks = SDL_GetTicks();
  }
  return passed;
}
