// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The pad as keys.  Most games read only the keyboard, and on the console the
// pad is the only input: SDL_GPIO_KEYMAP ("0=up,1=down,8=return,10=left ctrl",
// the button's bit number and the key as SDL_GetKeyName spells it) makes the
// event pump read the GPIO button device beside the console terminal and
// report the mapped buttons as keys, pressed and released.
//
// Presses and releases go through SDL's own key posting (compiled as
// SDL_core_PrivateKeyboard), which keeps the modifier state, fills each
// event's modifiers, drops reports that do not change a key and arms SDL's key
// repeat when the game asks for it.  The console's own key posting, which the
// console keyboard uses, is left as it is: presses only.

#include "SDL_fbkeymap_c.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "SDL_error.h"
#include "SDL_events.h"
#include "SDL_keyboard.h"
#include "SDL_stdinc.h"

extern "C" {
#include "SDL_events_c.h"

// SDL's own key posting, renamed away for the console's (SDL.cmake).
int SDL_core_PrivateKeyboard(Uint8 state, SDL_keysym *keysym);
}

namespace {

constexpr const char *keymap_variable = "SDL_GPIO_KEYMAP";
constexpr const char *button_device = "/dev/GPIO";

// The pad's buttons are bits 0 to 18 of the state word.
constexpr int button_count = GPIO_BUTTON_COUNT;

constexpr Uint32 bit(int button)
{
    return Uint32{1} << button;
}

// No key on any button.
void forget_map(FB_PrivateData *data)
{
    for (SDLKey &key : data->button_key) {
        key = SDLK_UNKNOWN;
    }
    data->mapped_buttons = 0;
}

// s[from, to), to clamped to the end (substr would throw, and the library
// carries no C++ runtime).
constexpr std::string_view slice(std::string_view s, size_t from, size_t to)
{
    to = to < s.size() ? to : s.size();
    from = from < to ? from : to;
    return std::string_view(s.data() + from, to - from);
}

constexpr std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}
static_assert(trimmed("  left ctrl ") == "left ctrl");

// A button number, 0 to 18; -1 when the text is not one.
constexpr int button_number(std::string_view s)
{
    if (s.empty() || s.size() > 3) {
        return -1;
    }
    int n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') {
            return -1;
        }
        n = n * 10 + (c - '0');
    }
    return n < button_count ? n : -1;
}
static_assert(button_number("8") == 8 && button_number("018") == 18);
static_assert(button_number("19") == -1 && button_number("-1") == -1 && button_number("") == -1);

// The key SDL names so (as SDL_GetKeyName spells it, in any case), or
// SDLK_UNKNOWN.  SDL's key names are there once its keyboard layer started.
SDLKey key_named(std::string_view name)
{
    for (int k = SDLK_FIRST + 1; k < SDLK_LAST; ++k) {
        const char *known = SDL_GetKeyName(static_cast<SDLKey>(k));
        if (known != nullptr && std::strlen(known) == name.size() &&
            SDL_strncasecmp(known, name.data(), name.size()) == 0 &&
            std::strcmp(known, "unknown key") != 0) {
            return static_cast<SDLKey>(k);
        }
    }
    return SDLK_UNKNOWN;
}

// Reads the map into the record; false, with the message set, at the first
// bad entry.
bool parse_map(FB_PrivateData *data, std::string_view map)
{
    forget_map(data);
    int position = 0;
    while (true) {
        ++position;
        const size_t comma = map.find(',');
        const std::string_view entry = trimmed(slice(map, 0, comma));
        const int shown = static_cast<int>(entry.size());
        if (entry.empty()) {
            SDL_SetError("%s: entry %d is empty (the map is BUTTON=KEY pairs separated by commas)",
                         keymap_variable, position);
            return false;
        }
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos) {
            SDL_SetError("%s: bad entry '%.*s': expected BUTTON=KEY, e.g. 8=return",
                         keymap_variable, shown, entry.data());
            return false;
        }
        const std::string_view button_text = trimmed(slice(entry, 0, equals));
        const std::string_view key_text = trimmed(slice(entry, equals + 1, entry.size()));
        const int button = button_number(button_text);
        if (button < 0) {
            SDL_SetError("%s: bad entry '%.*s': the button is a bit number from 0 to %d",
                         keymap_variable, shown, entry.data(), button_count - 1);
            return false;
        }
        if ((data->mapped_buttons & bit(button)) != 0) {
            SDL_SetError("%s: bad entry '%.*s': button %d is already mapped", keymap_variable,
                         shown, entry.data(), button);
            return false;
        }
        const SDLKey key = key_named(key_text);
        if (key == SDLK_UNKNOWN) {
            SDL_SetError("%s: bad entry '%.*s': SDL has no key named '%.*s' (names as "
                         "SDL_GetKeyName gives them: up, return, left ctrl, a, ...)",
                         keymap_variable, shown, entry.data(), static_cast<int>(key_text.size()),
                         key_text.data());
            return false;
        }
        data->button_key[button] = key;
        data->mapped_buttons |= bit(button);
        if (comma == std::string_view::npos) {
            return true;
        }
        map.remove_prefix(comma + 1);
    }
}

bool key_held(const FB_PrivateData *data, SDLKey key, Uint32 word)
{
    for (int b = 0; b < button_count; ++b) {
        if (data->button_key[b] == key && (word & bit(b)) != 0) {
            return true;
        }
    }
    return false;
}

// The character a key types, for games that asked SDL for characters.
Uint16 character_of(SDLKey key, SDLMod mod)
{
    if (key >= SDLK_a && key <= SDLK_z) {
        const bool upper = ((mod & KMOD_SHIFT) != 0) != ((mod & KMOD_CAPS) != 0);
        return static_cast<Uint16>(upper ? key - SDLK_a + 'A' : key);
    }
    if ((key >= SDLK_SPACE && key <= SDLK_BACKQUOTE) || key == SDLK_BACKSPACE ||
        key == SDLK_TAB || key == SDLK_RETURN || key == SDLK_ESCAPE || key == SDLK_DELETE) {
        return static_cast<Uint16>(key);
    }
    return 0;
}

void post_key(SDLKey key, int button, Uint8 state)
{
    SDL_keysym keysym = {};
    keysym.scancode = static_cast<Uint8>(button);
    keysym.sym = key;
    keysym.mod = KMOD_NONE; // SDL's key posting fills in its modifier state
    if (state == SDL_PRESSED) {
        // The console keyboard's presses are never released, so the key may
        // still be marked pressed by one of them; SDL's posting would drop a
        // press of a key it takes as down.
        SDL_GetKeyState(nullptr)[key] = SDL_RELEASED;
        if (SDL_EnableUNICODE(-1) != 0) {
            keysym.unicode = character_of(key, SDL_GetModState());
        }
    }
    SDL_core_PrivateKeyboard(state, &keysym);
}

} // namespace

extern "C" {

int FB_OpenButtonKeys(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    FB_CloseButtonKeys(device);
    const char *map = SDL_getenv(keymap_variable);
    if (map == nullptr || *map == '\0') {
        return 0;
    }
    // The names come from SDL's keyboard layer, which sets them up at its
    // start; SDL starts it again after the driver's start, the same way.
    SDL_KeyboardInit();
    if (!parse_map(data, map)) {
        forget_map(data);
        return -1;
    }
    data->button_fd = open(button_device, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (data->button_fd < 0) {
        // The video start goes on: a console without the device has no
        // buttons to map.
        std::fprintf(stderr, "%s: %s did not open (%s); the buttons give no keys\n",
                     keymap_variable, button_device, std::strerror(errno));
    }
    data->button_word = 0;
    return 0;
}

void FB_CloseButtonKeys(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    if (data->button_fd >= 0) {
        close(data->button_fd);
        data->button_fd = -1;
    }
    forget_map(data);
    data->button_word = 0;
}

void FB_PumpButtonKeys(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    if (data->button_fd < 0) {
        return;
    }
    // As the pad reads it.
    const Uint32 word = GPIO_ReadState(data->button_fd);
    const Uint32 last_word = data->button_word;
    const Uint32 changed = (word ^ last_word) & data->mapped_buttons;
    for (int b = 0; b < button_count; ++b) {
        if ((changed & bit(b)) == 0) {
            continue;
        }
        // A key on several buttons is looked at once, at its first changed
        // button: it is down while any of its buttons is.
        const SDLKey key = data->button_key[b];
        bool seen = false;
        for (int earlier = 0; earlier < b && !seen; ++earlier) {
            seen = (changed & bit(earlier)) != 0 && data->button_key[earlier] == key;
        }
        if (seen) {
            continue;
        }
        const bool now = key_held(data, key, word);
        if (now != key_held(data, key, last_word)) {
            post_key(key, b, now ? SDL_PRESSED : SDL_RELEASED);
        }
    }
    data->button_word = word;
}

} // extern "C"
