// SPDX-License-Identifier: Zlib
// SPDX-FileCopyrightText: 2026 The console SDK developers
// When the window's display goes away under it (the X server ends, or the
// window is killed by the window manager), the display library ends the
// process from inside a call. This hands that moment to the window first.
// Any other error the display answers with (a request about the window
// after another client destroyed it, say) is kept for the window, which
// closes as a close button closes it: a window the display refuses can
// show nothing more.
#pragma once

#include <SDL.h>

#include <functional>
#include <string>

namespace consolesim::window {

// Takes the display's errors (before SDL 2 starts its video, so that
// SDL 2 passes them on and restores this handler as it shuts down).
void catch_display_errors();

// `lost` runs when the connection to the X display breaks; it must not
// return (the display library cannot be returned to). A no-op for video
// drivers other than X11.
void watch_display(SDL_Window* window, std::function<void()> lost);

// True once the display answered a request with an error; `what` then
// says which error, about which request.
bool display_refused(std::string& what);

// Asks the display about the window (one round trip): a window that is no
// longer there answers with an error at once, even while nothing is drawn.
void check_window();

// Waits until the display has answered every request sent so far, so
// that errors about the window's own teardown come while the handler
// above is in force (SDL 2 puts the display library's default, which ends
// the process, back as it shuts down).
void settle_display();

}  // namespace consolesim::window
