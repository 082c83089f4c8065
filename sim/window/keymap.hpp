// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// Which PC key and which game controller input sets which of the console's
// 19 GPIO button bits.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "SDL_console_buttons.h"
#include "window_api.hpp"

namespace consolesim::window {

inline constexpr int kButtons = SDL_CONSOLE_BUTTON_COUNT;

// The buttons' names, from the console's one table (SDL_console_buttons.h).
#define CONSOLESIM_BUTTON_NAME(name, number, text) text,
inline constexpr std::array<const char*, kButtons> kButtonNames = {
    SDL_CONSOLE_BUTTON_TABLE(CONSOLESIM_BUTTON_NAME)};
#undef CONSOLESIM_BUTTON_NAME

class KeyMap {
 public:
  // The default map with the profile's changes over it; a change naming a
  // key SDL does not know fails with a message naming it.
  static bool build(const WindowKey* changes, uint32_t count, KeyMap& out, std::string& error);

  // The bit a key drives, or -1.
  int bit(SDL_Keycode key) const {
    const auto it = keys_.find(key);
    return it == keys_.end() ? -1 : it->second;
  }

 private:
  std::unordered_map<SDL_Keycode, int> keys_;
};

// The bit a game controller button drives, or -1.
int controller_bit(SDL_GameControllerButton b);
// The direction bits (0..7) for the left stick at (x, y), or 0 inside the
// dead zone.
uint32_t stick_bits(int x, int y);

// The bytes a key types on the program's terminal in terminal mode, for the
// keys that give no text (text comes from SDL's text input); empty for
// others.
std::string terminal_bytes(const SDL_Keysym& k);

}  // namespace consolesim::window
