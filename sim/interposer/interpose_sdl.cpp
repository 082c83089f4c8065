// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// SDL's display updates, seen. A program on a single-buffered screen draws
// straight into the framebuffer and calls SDL_Flip or SDL_UpdateRect(s),
// which on the console reach no device: the picture is simply there. For
// the watchers of the display (the live window: it shows the picture at
// once and counts it in its title) an update of the screen counts as a
// change of the display, as a flip's pan does; a flip that panned is
// counted once. Calls inside SDL (SDL_Flip updating its screen) are not
// counted again, and a program linking SDL statically is not seen.
#include <dlfcn.h>

#include <cstdint>

#include "devices.hpp"
#include "sysutil.hpp"

#define CS_EXPORT extern "C" __attribute__((visibility("default")))

struct SDL_Surface;
struct SDL_Rect;

using namespace consolesim;

namespace {

thread_local int t_depth = 0;

template <typename F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool is_screen(SDL_Surface* s) {
  static const auto video_surface = next<SDL_Surface* (*)()>("SDL_GetVideoSurface");
  return s && video_surface && video_surface() == s;
}

// Runs SDL's own call; an update of the screen that changed nothing the
// display device saw counts as a change.
template <typename Call>
void counted(SDL_Surface* s, Call&& call) {
  SharedState* st = session();
  const bool outer = t_depth++ == 0;
  const uint32_t before = st ? st->fb.shown_changes.load(std::memory_order_acquire) : 0;
  call();
  --t_depth;
  if (!st || !outer || !is_screen(s) || st->fb.shown_changes.load(std::memory_order_acquire) != before) return;
  Guard g(st->fb.lock);
  display_changed(st->fb);
}

}  // namespace

CS_EXPORT int SDL_Flip(SDL_Surface* screen) {
  static const auto real_flip = next<int (*)(SDL_Surface*)>("SDL_Flip");
  int r = -1;
  if (real_flip) counted(screen, [&] { r = real_flip(screen); });
  return r;
}

CS_EXPORT void SDL_UpdateRect(SDL_Surface* screen, int32_t x, int32_t y, uint32_t w, uint32_t h) {
  static const auto real_update = next<void (*)(SDL_Surface*, int32_t, int32_t, uint32_t, uint32_t)>("SDL_UpdateRect");
  if (real_update) counted(screen, [&] { real_update(screen, x, y, w, h); });
}

CS_EXPORT void SDL_UpdateRects(SDL_Surface* screen, int n, SDL_Rect* rects) {
  static const auto real_update = next<void (*)(SDL_Surface*, int, SDL_Rect*)>("SDL_UpdateRects");
  if (real_update) counted(screen, [&] { real_update(screen, n, rects); });
}
