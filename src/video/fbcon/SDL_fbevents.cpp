// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console keyboard: the process's controlling terminal, switched to a
// raw, unechoed, byte-at-a-time mode while a video mode is set.  Keys are
// characters here, not scancodes: every byte read becomes one key press
// through a 128-entry table.

#include "SDL_fbevents_c.h"
#include "SDL_fbkeymap_c.h"
#include "SDL_fbterm_c.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <array>

#include "SDL_error.h"
#include "SDL_events.h"

extern "C" {
#include "SDL_events_c.h"
}

namespace {

// The console itself.  Opening it is part of taking the console over; it is
// opened once per process and stays open until the process ends.
int console_fd = -1;

constexpr std::array console_paths = {"/dev/tty0", "/dev/vc/0"};

// Input flags the raw mode clears: bytes keep bit 7, carriage return stays
// itself, Ctrl+S and Ctrl+Q are keys rather than flow control.
constexpr tcflag_t raw_iflag_cleared = ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF;
static_assert(raw_iflag_cleared == 0x15E0);

// One read; more than this many bytes at once (a cursor or function key's
// sequence, or a burst typed between two pumps) is dropped whole.
// On purpose: the console's keyboard has always dropped these, and its games expect it.
constexpr int max_keys_per_read = 2;
constexpr int key_buffer_size = 8192;

// The byte-to-key table, indexed by a byte's low 7 bits: entry c is c for
// the bytes that have an SDL key of the same value, 0 (no key) for the others.
SDLKey keymap[128];

// Events posted by the current pass of the pump.
int posted = 0;

} // namespace

extern "C" {

int FB_OpenKeyboard(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    if (data->keyboard_fd < 0) {
        if (console_fd < 0) {
            for (const char *path : console_paths) {
                console_fd = open(path, O_WRONLY);
                if (console_fd >= 0) {
                    break;
                }
            }
        }
        data->keyboard_fd = open("/dev/tty", O_RDWR);
        data->graphics_mode = -1;
    }
    return data->keyboard_fd;
}

void FB_CloseKeyboard(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    if (data->keyboard_fd >= 0) {
        FB_LeaveGraphicsMode(device);
        // 0 stays open: it is standard input's number, and the terminal there is the program's.
        if (data->keyboard_fd > 0) {
            close(data->keyboard_fd);
        }
    }
    data->keyboard_fd = -1;
}

// 0 at all times (the marker is -1 whenever the terminal is open): so every
// mode set enters graphics mode anew, and the shutdown leaves the picture.
int FB_InGraphicsMode(SDL_VideoDevice *device)
{
    const FB_PrivateData *data = device->hidden;
    return data->keyboard_fd >= 0 && data->graphics_mode >= 0;
}

int FB_EnterGraphicsMode(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    if (data->keyboard_fd >= 0 && !FB_InGraphicsMode(device)) {
        // The settings read first are the terminal's own: a later mode set
        // finds the terminal raw already and keeps them.
        if (!data->saved_termios_read) {
            if (tcgetattr(data->keyboard_fd, &data->saved_termios) < 0) {
                SDL_SetError("Unable to get terminal attributes");
                if (data->keyboard_fd > 0) {
                    close(data->keyboard_fd);
                }
                data->keyboard_fd = -1;
                return -1;
            }
            data->saved_termios_read = 1;
        }

        termios raw = data->saved_termios;
        raw.c_lflag = 0;
        raw.c_iflag &= ~raw_iflag_cleared;
        raw.c_cc[VTIME] = 0;
        raw.c_cc[VMIN] = 1;
        tcflush(data->keyboard_fd, TCIFLUSH);
        if (tcsetattr(data->keyboard_fd, TCSAFLUSH, &raw) < 0) {
            FB_CloseKeyboard(device);
            SDL_SetError("Unable to set terminal attributes");
            return -1;
        }
        // Raw until SDL_Quit, or until the process ends some other way.
        FB_GuardTerminal(data->keyboard_fd, &data->saved_termios, &raw);
    }
    return data->keyboard_fd;
}

void FB_LeaveGraphicsMode(SDL_VideoDevice *device)
{
    FB_PrivateData *data = device->hidden;
    // TCSAFLUSH: what was typed and not read is discarded with the raw mode.
    if (data->keyboard_fd >= 0 && data->saved_termios_read) {
        tcsetattr(data->keyboard_fd, TCSAFLUSH, &data->saved_termios);
    }
    FB_ReleaseTerminal();
    data->graphics_mode = -1;
}

} // extern "C"

namespace {

struct KeyRange {
    int first;
    int last;
};

// Bytes whose SDL key has the same value: Ctrl+C (a quit request), Ctrl+H
// (backspace), Tab, Ctrl+L (clear), Return, Ctrl+S (pause), Escape, space to
// the at sign, left bracket to lower-case z, and Delete.
constexpr std::array<KeyRange, 8> keys_of_their_own_value = {{
    {3, 3},
    {8, 9},
    {12, 13},
    {19, 19},
    {27, 27},
    {32, 64},
    {91, 122},
    {127, 127},
}};

} // namespace

extern "C" {

void FB_InitOSKeymap(SDL_VideoDevice *)
{
    for (SDLKey &key : keymap) {
        key = SDLK_UNKNOWN;
    }
    for (const KeyRange &range : keys_of_their_own_value) {
        for (int c = range.first; c <= range.last; ++c) {
            keymap[c] = static_cast<SDLKey>(c);
        }
    }
}

static SDL_keysym *TranslateKey(int scancode, SDL_keysym *keysym)
{
    keysym->scancode = static_cast<Uint8>(scancode);
    keysym->sym = keymap[scancode];
    keysym->mod = KMOD_NONE;
    keysym->unicode = 0;
    return keysym;
}

static void handle_keyboard(SDL_VideoDevice *device)
{
    unsigned char keybuf[key_buffer_size];
    const ssize_t nread = read(device->hidden->keyboard_fd, keybuf, sizeof keybuf);
    if (nread > max_keys_per_read) {
        return;
    }
    for (ssize_t i = 0; i < nread; ++i) {
        SDL_keysym keysym;
        const int scancode = keybuf[i] & 0x7F;
        posted += SDL_PrivateKeyboard(SDL_PRESSED, TranslateKey(scancode, &keysym));
    }
}

void FB_PumpEvents(SDL_VideoDevice *device)
{
    const int keyboard_fd = device->hidden->keyboard_fd;
    do {
        posted = 0;

        fd_set fdset;
        FD_ZERO(&fdset);
        int max_fd = 0;
        // A descriptor beyond what a descriptor set holds cannot be watched.
        const bool watched = keyboard_fd >= 0 && keyboard_fd < FD_SETSIZE;
        if (watched) {
            FD_SET(keyboard_fd, &fdset);
            if (max_fd < keyboard_fd) {
                max_fd = keyboard_fd;
            }
        }
        timeval zero = {0, 0};
        if (select(max_fd + 1, &fdset, nullptr, nullptr, &zero) > 0) {
            if (watched && FD_ISSET(keyboard_fd, &fdset)) {
                handle_keyboard(device);
            }
        }
    } while (posted != 0);
    FB_PumpButtonKeys(device);
}

} // extern "C"
