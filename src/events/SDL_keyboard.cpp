// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's key posting in SDL's keyboard layer.  The console keyboard
// reports characters, one press per byte typed, and never a release: so only
// presses become events, nothing repeats, and Ctrl+C (key 3) is a request to
// quit.  SDL's own definitions of these functions are compiled under other
// names (SDL_core_...); the rest of SDL's keyboard layer is SDL's.

#include "SDL_events.h"
#include "SDL_keyboard.h"

extern "C" {
#include "SDL_events_c.h"
}

namespace {

constexpr SDLKey ctrl_c = static_cast<SDLKey>(3);

} // namespace

extern "C" {

char *SDL_core_GetKeyName(SDLKey key);

int SDL_PrivateKeyboard(Uint8 state, SDL_keysym *keysym)
{
    // A release is never reported by the console; the keyboard reset's
    // releases are passed over, so a key stays marked pressed.
    if (state != SDL_PRESSED) {
        return 0;
    }
    const Uint8 type = keysym->sym == ctrl_c ? SDL_QUIT : SDL_KEYDOWN;

    // Keys are characters: there are no modifiers to track.
    SDL_SetModState(KMOD_NONE);
    if (keysym->sym < SDLK_LAST) {
        SDL_GetKeyState(nullptr)[keysym->sym] = SDL_PRESSED;
    }

    if (SDL_ProcessEvents[type] != SDL_ENABLE) {
        return 0;
    }
    SDL_Event event = {};
    event.key.type = type;
    event.key.which = 0;
    event.key.state = SDL_PRESSED;
    event.key.keysym = *keysym;
    if (SDL_EventOK != nullptr && !SDL_EventOK(&event)) {
        return 0;
    }
    // A full queue loses the event; it was handed over all the same.
    SDL_PushEvent(&event);
    return 1;
}

// SDL's reset reports every pressed key as released: on the console those
// reports are passed over like any other release.
void SDL_ResetKeyboard(void)
{
    Uint8 *keystate = SDL_GetKeyState(nullptr);
    SDL_keysym keysym = {};
    for (int key = SDLK_FIRST; key < SDLK_LAST; ++key) {
        if (keystate[key] == SDL_PRESSED) {
            keysym.sym = static_cast<SDLKey>(key);
            SDL_PrivateKeyboard(SDL_RELEASED, &keysym);
        }
    }
}

char *SDL_GetKeyName(SDLKey key)
{
    if (key == ctrl_c) {
        return const_cast<char *>("ctrl+c");
    }
    return SDL_core_GetKeyName(key);
}

} // extern "C"
