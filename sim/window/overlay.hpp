// The buttons overlay: the console's 19 buttons drawn in a small panel in
// the window's corner, lit while down.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace consolesim::window {

// Returns the panel's place on the surface; empty when it does not fit.
SDL_Rect draw_overlay(SDL_Surface* s, uint32_t word, bool terminal_mode);

}  // namespace consolesim::window
