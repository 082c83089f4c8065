// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The console SDK developers
// SDL's error function with one addition: when the environment variable
// SDL_DEBUG is set, every error is also written to standard error as one line
// "SDL_SetError: <message>".  SDL's own SDL_SetError and SDL_Error are
// compiled under other names (SDL_core_...) and do the storing.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "SDL_error.h"

extern "C" {

void SDL_core_SetError(const char *fmt, ...);
void SDL_core_Error(SDL_errorcode code);

static void report_if_debugging()
{
    if (std::getenv("SDL_DEBUG") != nullptr) {
        std::fprintf(stderr, "SDL_SetError: %s\n", SDL_GetError());
    }
}

void SDL_SetError(const char *fmt, ...)
{
    // Format here, with the C library's full printf, and hand SDL the result
    // as string arguments.  SDL's error record keeps at most 127 characters
    // per argument, so a long message travels in up to five pieces.
    constexpr int piece = 127;
    constexpr int pieces = 5;
    char message[pieces * piece + 1];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(message, sizeof message, fmt, ap);
    va_end(ap);
    char part[pieces][piece + 1] = {};
    const char *p = message;
    for (auto &dst : part) {
        int n = 0;
        while (n < piece && *p != '\0') {
            dst[n++] = *p++;
        }
        dst[n] = '\0';
    }
    SDL_core_SetError("%s%s%s%s%s", part[0], part[1], part[2], part[3], part[4]);
    report_if_debugging();
}

void SDL_Error(SDL_errorcode code)
{
    SDL_core_Error(code);
    report_if_debugging();
}

} // extern "C"
