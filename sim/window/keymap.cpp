#include "keymap.hpp"

#include <cmath>

namespace consolesim::window {

namespace {

struct Default {
  SDL_Keycode key;
  int bit;
};

// The default map (README: "Keys and buttons").
constexpr Default kDefaults[] = {
    {SDLK_UP, 0},        {SDLK_KP_8, 0},      {SDLK_KP_7, 1},        {SDLK_LEFT, 2},       {SDLK_KP_4, 2},
    {SDLK_KP_1, 3},      {SDLK_DOWN, 4},      {SDLK_KP_2, 4},        {SDLK_KP_3, 5},       {SDLK_RIGHT, 6},
    {SDLK_KP_6, 6},      {SDLK_KP_9, 7},      {SDLK_RETURN, 8},      {SDLK_SPACE, 9},      {SDLK_a, 10},
    {SDLK_s, 11},        {SDLK_z, 12},        {SDLK_x, 13},          {SDLK_c, 14},         {SDLK_v, 15},
    {SDLK_PAGEUP, 16},   {SDLK_PAGEDOWN, 17}, {SDLK_KP_5, 18},       {SDLK_RCTRL, 18},
};

}  // namespace

bool KeyMap::build(const WindowKey* changes, uint32_t count, KeyMap& out, std::string& error) {
  out.keys_.clear();
  for (const Default& d : kDefaults) out.keys_[d.key] = d.bit;
  for (uint32_t i = 0; i < count; ++i) {
    const WindowKey& k = changes[i];
    const SDL_Keycode code = SDL_GetKeyFromName(k.name);
    if (code == SDLK_UNKNOWN) {
      error = std::string("the profile's window key map names the key '") + k.name +
              "', which SDL does not know (use SDL 2's key names: \"Left\", \"Z\", \"Keypad 8\", \"Right Ctrl\")";
      return false;
    }
    if (k.bit < 0) out.keys_.erase(code);
    else out.keys_[code] = k.bit;
  }
  return true;
}

int controller_bit(SDL_GameControllerButton b) {
  switch (b) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return 0;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return 2;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return 4;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return 6;
    case SDL_CONTROLLER_BUTTON_START: return 8;
    case SDL_CONTROLLER_BUTTON_BACK: return 9;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return 10;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return 11;
    case SDL_CONTROLLER_BUTTON_A: return 12;
    case SDL_CONTROLLER_BUTTON_B: return 13;
    case SDL_CONTROLLER_BUTTON_X: return 14;
    case SDL_CONTROLLER_BUTTON_Y: return 15;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return 18;
    default: return -1;
  }
}

uint32_t stick_bits(int x, int y) {
  constexpr double kDeadZone = 16000;
  if (std::hypot(double(x), double(y)) < kDeadZone) return 0;
  // Eight sectors of 45 degrees, clockwise from up (SDL's y grows downwards).
  const double turn = std::atan2(double(x), -double(y)) / (2 * M_PI);  // -0.5..0.5, 0 = up
  const int sector = static_cast<int>(std::lround(turn * 8 + 8)) % 8;    // 0 up, 1 up-right, ...
  // Up, up-right, right, down-right, down, down-left, left, up-left.
  constexpr int kBits[8] = {0, 7, 6, 5, 4, 3, 2, 1};
  return 1u << kBits[sector];
}

std::string terminal_bytes(const SDL_Keysym& k) {
  const bool ctrl = k.mod & KMOD_CTRL;
  if (ctrl && k.sym >= SDLK_a && k.sym <= SDLK_z) return std::string(1, static_cast<char>(k.sym - SDLK_a + 1));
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
