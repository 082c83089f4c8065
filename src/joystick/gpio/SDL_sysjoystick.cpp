// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console's button pad: SDL's joystick driver for the GPIO button device.
//
// The console has exactly one pad, "VYK Joy", with 19 buttons and no axes,
// hats or balls.  The device gives its state as a 32-bit word per 4-byte
// read, little-endian, bit i set while button i is down.  Each poll reads one
// word and reports every button whose bit changed since the previous poll.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "SDL_error.h"
#include "SDL_events.h"
#include "SDL_stdinc.h"
// SDL's internal joystick headers declare C functions without saying so.
extern "C" {
#include "SDL_sysjoystick.h"
#include "SDL_joystick_c.h"
}

#include "SDL_gpiostate.h"

// SDL's pad record points at this as its driver data: one per open pad.
struct joystick_hwdata {
    int descriptor;   // the open GPIO button device
    Uint32 last_state; // the state word seen at the previous poll
};
using gpio_pad_state = joystick_hwdata;

namespace {

const char *const dev_name = "/dev/GPIO";

constexpr const char *pad_name = "VYK Joy";
constexpr int button_count = GPIO_BUTTON_COUNT;
// Read-write on purpose, though the driver only reads: the console's pad always opened so.
constexpr int open_flags = O_RDWR | O_NONBLOCK;
static_assert(open_flags == 0x802, "the device opens read-write without blocking");

} // namespace

extern "C" {

int SDL_SYS_JoystickInit(void)
{
    // On purpose: the console's own start-up line, which its logs and scripts wait for.
    std::puts("SDL_SYS_JoystickInit");
    return 1;
}

const char *SDL_SYS_JoystickName(int)
{
    return pad_name;
}

int SDL_SYS_JoystickOpen(SDL_Joystick *joystick)
{
    const int descriptor = open(dev_name, open_flags);
    if (descriptor < 0) {
        // The console's own line, and SDL's error for the program to show.
        const int error = errno;
        std::puts("GPIO OPEN FAIL");
        SDL_SetError("Couldn't open %s: %s", dev_name, std::strerror(error));
        return -1;
    }
    auto *pad = static_cast<gpio_pad_state *>(SDL_malloc(sizeof(gpio_pad_state)));
    if (pad == nullptr) {
        close(descriptor);
        SDL_OutOfMemory();
        return -1;
    }
    pad->descriptor = descriptor;
    pad->last_state = 0;
    joystick->hwdata = pad;
    joystick->nbuttons = button_count;
    joystick->naxes = 0;
    joystick->nhats = 0;
    return 0;
}

void SDL_SYS_JoystickUpdate(SDL_Joystick *joystick)
{
    gpio_pad_state *pad = joystick->hwdata;
    // A device that stops answering releases every button.
    const Uint32 state = GPIO_ReadState(pad->descriptor);
    const Uint32 changed = state ^ pad->last_state;
    for (int button = 0; button < button_count; ++button) {
        const Uint32 bit = Uint32{1} << button;
        if ((changed & bit) != 0) {
            SDL_PrivateJoystickButton(joystick, static_cast<Uint8>(button),
                                      (state & bit) != 0 ? SDL_PRESSED : SDL_RELEASED);
        }
    }
    pad->last_state = state;
}

void SDL_SYS_JoystickClose(SDL_Joystick *joystick)
{
    gpio_pad_state *pad = joystick->hwdata;
    if (pad != nullptr) {
        close(pad->descriptor);
        SDL_free(pad);
        joystick->hwdata = nullptr;
    }
}

void SDL_SYS_JoystickQuit(void)
{
}

} // extern "C"
