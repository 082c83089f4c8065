// The GPIO button device's state word, as the pad and the pad-as-keys read
// it: 32 bits per 4-byte read, little-endian, bit i set while button i is
// down.
#pragma once

#include "SDL_stdinc.h"

// The pad's buttons are bits 0 to 18 of the word.
constexpr int GPIO_BUTTON_COUNT = 19;

extern "C" {

#pragma GCC visibility push(hidden)

// One read of the device open on `fd`.  A read that fails (nothing to read on
// a non-blocking descriptor, or an error) gives 0, every button up; a short
// one leaves the bytes it did not deliver at 0, so no byte of an earlier word
// survives into this one.
Uint32 GPIO_ReadState(int fd);

#pragma GCC visibility pop

} // extern "C"
