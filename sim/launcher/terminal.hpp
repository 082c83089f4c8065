// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The program's controlling terminal as the launcher sees it: what the
// program changed of its settings, what it left unread, what it echoed.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace consolesim {

// The first `max` bytes of `s`, printable, the others as \xHH.
std::string escape(const std::string& s, size_t max);

// The names of the termios fields that differ between `a` and `b`.
std::vector<std::string> termios_changes(const termios& a, const termios& b);

// Bytes waiting on the terminal's input queue, partial lines included.
uint64_t unread_input(int slave);

}  // namespace consolesim
