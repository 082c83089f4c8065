// The buttons overlay: the console's 19 buttons drawn in a small panel in
// the window's corner, lit while down.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace consolesim::window {

void draw_overlay(SDL_Surface* s, uint32_t word, bool terminal_mode);

}  // namespace consolesim::window
