// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The console always has its one button pad, so the pad count that
// applications ask for is 1, before the joystick subsystem starts, after it
// stops, and whether or not the device opens.  SDL's own count, compiled as
// SDL_core_NumJoysticks, still guards the joystick layer's index checks.

#include "SDL_joystick.h"

extern "C" int SDL_NumJoysticks(void)
{
    return 1;
}
