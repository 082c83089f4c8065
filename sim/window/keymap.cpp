// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
#include "keymap.hpp"

#include <cmath>

namespace consolesim::window {

namespace {

// Turns PC keys, controller buttons and stick positions into button bit numbers or masks, and
// terminal keys into the bytes they send. Keys go through a table that build() fills from the
// defaults and then alters with the profile's changes, whereas the controller, stick and terminal
// mappings are fixed functions that keep no state.
struct Default {
  SDL_Keycode key;
  int bit;
};

// The default map (README: "The live window"), in the buttons' own names.
enum : int {
// Each table entry becomes a short constant equal to its button number, so the maps below follow
// the table if a number changes.
#define CONSOLESIM_BUTTON_ENUM(name, number, text) k##name = SDL_CONSOLE_BUTTON_##name,
  SDL_CONSOLE_BUTTON_TABLE(CONSOLESIM_BUTTON_ENUM)
#undef CONSOLESIM_BUTTON_ENUM
};
constexpr Default kDefaults[] = {
    {SDLK_UP, kUP},           {SDLK_KP_8, kUP},         {SDLK_KP_7, kUPLEFT},    {SDLK_LEFT, kLEFT},
    {SDLK_KP_4, kLEFT},       {SDLK_KP_1, kDOWNLEFT},   {SDLK_DOWN, kDOWN},      {SDLK_KP_2, kDOWN},
    {SDLK_KP_3, kDOWNRIGHT},  {SDLK_RIGHT, kRIGHT},     {SDLK_KP_6, kRIGHT},     {SDLK_KP_9, kUPRIGHT},
    {SDLK_RETURN, kSTART},    {SDLK_SPACE, kSELECT},    {SDLK_a, kL},            {SDLK_s, kR},
    {SDLK_z, kA},             {SDLK_x, kB},             {SDLK_c, kX},            {SDLK_v, kY},
    {SDLK_PAGEUP, kVOLUP},    {SDLK_PAGEDOWN, kVOLDOWN}, {SDLK_KP_5, kCLICK},    {SDLK_RCTRL, kCLICK},
};
}  // namespace

bool KeyMap::build(const WindowKey* changes, uint32_t count, KeyMap& out, std::string& error) {
  out.keys_.clear();
  for (const Default& d : kDefaults) out.keys_[d.key] = d.bit;
  for (uint32_t i = 0; i < count; ++i) {
    const WindowKey& k = changes[i];
    const SDL_Keycode code = SDL_GetKeyFromName(k.name);
    if (code == SDLK_UNKNOWN) {
      // On this failure out already holds the defaults and any earlier changes, so its contents
      // count only when build() returns true.
      error = std::string("the profile's window key map names the key '") + k.name +
              "', which SDL does not know (use SDL 2's key names: \"Left\", \"Z\", \"Keypad 8\", \"Right Ctrl\")";
      return false;
    }
    // A negative bit unbinds the key. Changes apply in order, so the last one for a key wins.
    if (k.bit < 0) out.keys_.erase(code);
    else out.keys_[code] = k.bit;
  }
  return true;
}

// Two D-pad directions held together give two separate bits, not a diagonal's bit. The result may
// be -1, so it must be checked before it is used as a shift.
int controller_bit(SDL_GameControllerButton b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return kUP;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return kLEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return kDOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return kRIGHT;
    case SDL_CONTROLLER_BUTTON_START: return kSTART;
    case SDL_CONTROLLER_BUTTON_BACK: return kSELECT;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return kL;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return kR;
    case SDL_CONTROLLER_BUTTON_A: return kA;
    case SDL_CONTROLLER_BUTTON_B: return kB;
    case SDL_CONTROLLER_BUTTON_X: return kX;
    case SDL_CONTROLLER_BUTTON_Y: return kY;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return kCLICK;
    default: return -1;
  }
}

uint32_t stick_bits(int x, int y) {
  constexpr double kDeadZone = 16000;
  // The distance from the centre is tested, not each axis: (12000, 12000) is about 16971 away and
  // counts, though neither axis reaches 16000.
  if (std::hypot(double(x), double(y)) < kDeadZone) return 0;
  // Eight sectors of 45 degrees, clockwise from up (SDL's y grows downwards).
  const double turn = std::atan2(double(x), -double(y)) / (2 * M_PI);  // -0.5..0.5, 0 = up
  // Rounding centres each sector on its direction, and adding 8 keeps the remainder from going
  // negative. Full left has turn -0.25, so -2 + 8 = 6; full down has 0.5, so 12 % 8 = 4.
  const int sector = static_cast<int>(std::lround(turn * 8 + 8)) % 8;    // 0 up, 1 up-right, ...
  // Up, up-right, right, down-right, down, down-left, left, up-left.
  constexpr int kBits[8] = {kUP, kUPRIGHT, kRIGHT, kDOWNRIGHT, kDOWN, kDOWNLEFT, kLEFT, kUPLEFT};
  return 1u << kBits[sector];
}

std::string terminal_bytes(const SDL_Keysym& k) {
  const bool ctrl = k.mod & KMOD_CTRL;
  // Ctrl with a letter gives its control code, counted from 1: Ctrl+C is 3.
  if (ctrl && k.sym >= SDLK_a && k.sym <= SDLK_z) return std::string(1, static_cast<char>(k.sym - SDLK_a + 1));
  // Built with an explicit length, because a "\0" literal would convert to an empty string.
  if (ctrl && k.sym == SDLK_SPACE) return std::string(1, '\0');
  switch (k.sym) {
    case SDLK_RETURN: case SDLK_KP_ENTER: return "\r";
    case SDLK_BACKSPACE: return "\x7f";
    case SDLK_TAB: return "\t";
    case SDLK_ESCAPE: return "\x1b";
    case SDLK_UP: return "\x1b[A";
    case SDLK_DOWN: return "\x1b[B";
    case SDLK_RIGHT: return "\x1b[C";
    case SDLK_LEFT: return "\x1b[D";
    case SDLK_HOME: return "\x1b[H";
    case SDLK_END: return "\x1b[F";
    case SDLK_DELETE: return "\x1b[3~";
    default: return {};
  }
}

}  // namespace consolesim::window
