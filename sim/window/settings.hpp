// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// The window's own settings: its SDL 2 reads only what is meant for it.
#pragma once

namespace consolesim::window {

// Drops every SDL_* variable of the launcher's environment (the program's,
// already started) and turns CONSOLESIM_WINDOW_SDL_* into SDL_*.
void separate_environment();

// CONSOLESIM_WINDOW_<name>, or null when unset or empty.
const char* setting(const char* name);

}  // namespace consolesim::window
