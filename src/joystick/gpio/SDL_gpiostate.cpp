// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The GPIO button device's state word: one decoder for every reader in the
// library.

#include "SDL_gpiostate.h"

#include <unistd.h>

#include <array>

namespace {

using state_bytes = std::array<unsigned char, 4>;
static_assert(sizeof(state_bytes) == sizeof(Uint32));

// The first byte of a read holds bits 0 to 7, whatever the processor's order.
constexpr Uint32 state_word(const state_bytes &b)
{
    return Uint32{b[0]} | Uint32{b[1]} << 8 | Uint32{b[2]} << 16 | Uint32{b[3]} << 24;
}
static_assert(state_word({0x05, 0x00, 0x08, 0x80}) == 0x80080005u);
static_assert(state_word({0x05, 0x00, 0x00, 0x00}) == 0x5u, "a short read's missing bytes are 0");

} // namespace

extern "C" {

Uint32 GPIO_ReadState(int fd)
{
    state_bytes bytes{};
    // What the read returned does not matter: the bytes it did not fill stay 0.
    (void)read(fd, bytes.data(), bytes.size());
    return state_word(bytes);
}

} // extern "C"
