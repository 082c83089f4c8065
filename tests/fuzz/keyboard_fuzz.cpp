// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console keyboard's decoding of typed bytes, through its real pump and
// SDL's real event core (on SDL's dummy video driver).  The input is a
// sequence of typings: one length byte, then that many bytes, written to the
// keyboard's descriptor at once and pumped.  Besides "no crash", every pump
// must post exactly what the console keyboard promises: nothing for a read
// of more than two bytes, else one press per byte in order (Ctrl+C a quit
// request), keyed by the byte's low 7 bits.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "SDL.h"
#include "SDL_fbevents_c.h"

namespace {

SDL_VideoDevice device;
FB_PrivateData keyboard;
int typing_end = -1;

[[noreturn]] void fail(const char *what, int value)
{
    std::fprintf(stderr, "keyboard fuzz: %s (%d)\n", what, value);
    std::abort();
}

// The key a byte's low 7 bits stand for, written out from the key table's
// description rather than from the driver's table.
SDLKey expected_key(int c)
{
    const bool own_value = c == 3 || c == 8 || c == 9 || c == 12 || c == 13 || c == 19 ||
                           c == 27 || (c >= 32 && c <= 64) || (c >= 91 && c <= 122) || c == 127;
    return own_value ? static_cast<SDLKey>(c) : SDLK_UNKNOWN;
}

void check_posted(const uint8_t *typed, size_t count)
{
    SDL_Event events[8];
    const int n = SDL_PeepEvents(events, 8, SDL_GETEVENT, SDL_ALLEVENTS);
    const size_t want = count <= 2 ? count : 0;
    if (n < 0 || static_cast<size_t>(n) != want) {
        fail("events posted for a read of this many bytes", static_cast<int>(count));
    }
    for (int i = 0; i < n; ++i) {
        const int c = typed[i] & 0x7F;
        const SDL_Event &e = events[i];
        if (c == 3) {
            if (e.type != SDL_QUIT) {
                fail("Ctrl+C did not become a quit request", e.type);
            }
            continue;
        }
        if (e.type != SDL_KEYDOWN || e.key.state != SDL_PRESSED) {
            fail("a byte did not become a key press", e.type);
        }
        if (e.key.keysym.scancode != c || e.key.keysym.sym != expected_key(c) ||
            e.key.keysym.mod != KMOD_NONE || e.key.keysym.unicode != 0) {
            fail("the key record of this byte", typed[i]);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0 || SDL_SetVideoMode(32, 32, 16, 0) == nullptr) {
        std::fprintf(stderr, "keyboard fuzz: SDL did not start: %s\n", SDL_GetError());
        std::exit(1);
    }
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        std::perror("keyboard fuzz: pipe");
        std::exit(1);
    }
    keyboard.keyboard_fd = ends[0];
    keyboard.graphics_mode = -1;
    typing_end = ends[1];
    device.hidden = &keyboard;
    FB_InitOSKeymap(&device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    SDL_Event stale;
    while (SDL_PeepEvents(&stale, 1, SDL_GETEVENT, SDL_ALLEVENTS) > 0) {
    }
    size_t at = 0;
    while (at < size) {
        size_t count = data[at++];
        if (count > size - at) {
            count = size - at;
        }
        if (count > 0 && write(typing_end, data + at, count) != static_cast<ssize_t>(count)) {
            fail("the pipe took less than was typed", static_cast<int>(count));
        }
        FB_PumpEvents(&device);
        check_posted(data + at, count);
        uint8_t left;
        if (read(keyboard.keyboard_fd, &left, 1) != -1) {
            fail("the pump left typed bytes unread", left);
        }
        at += count;
    }
    return 0;
}
