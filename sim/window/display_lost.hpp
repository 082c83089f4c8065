// When the window's display goes away under it (the X server ends, or the
// window is killed by the window manager), the display library ends the
// process from inside a call. This hands that moment to the window first.
#pragma once

#include <functional>

namespace consolesim::window {

// `lost` runs when the connection to the X display breaks; it must not
// return (the display library cannot be returned to). A no-op for other
// video drivers.
void on_display_lost(const char* video_driver, std::function<void()> lost);

}  // namespace consolesim::window
