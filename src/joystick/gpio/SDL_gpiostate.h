/* SPDX-License-Identifier: LGPL-2.1-or-later */
/* SPDX-FileCopyrightText: 2026 The console SDK developers */
// The GPIO button device's state word, as the pad and the pad-as-keys read
// it: 32 bits per 4-byte read, little-endian, bit i set while button i is
// down.
#pragma once

#include "SDL_console_buttons.h"
#include "SDL_stdinc.h"

// The pad's buttons are the low bits of the word, as many as the installed
// button header names (the header games read is the one count).
constexpr int GPIO_BUTTON_COUNT = SDL_CONSOLE_BUTTON_COUNT;
static_assert(GPIO_BUTTON_COUNT == 19, "the console's pad has 19 buttons");

extern "C" {

#pragma GCC visibility push(hidden)

// One read of the device open on `fd`.  A read that fails (nothing to read on
// a non-blocking descriptor, or an error) gives 0, every button up; a short
// one leaves the bytes it did not deliver at 0, so no byte of an earlier word
// survives into this one.
Uint32 GPIO_ReadState(int fd);

#pragma GCC visibility pop

} // extern "C"
